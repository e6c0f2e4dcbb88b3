/*
 * Asks the source store in a coroutine whether a source is saved and publishes the outcome through
 * changed(). The state begins as loading; checkUrlExists() ends that with an answer or an error
 * text, and retry() returns to loading and starts the same check again.
 */
#include "app/my_home_page_state.h"

#include "common/async.h"
#include "common/diagnostics.h"
#include "common/errors.h"

#include <QPointer>
#include <exception>

MyHomePageState::MyHomePageState(UrlService sources, QObject* parent)
    : QObject(parent), m_urlService(std::move(sources)) {}

QCoro::Task<> MyHomePageState::checkUrlExists() {
    const QPointer<MyHomePageState> guard(this);
    // A copy, so the store outlives this state if the page goes while the file is read.
    const UrlService store = m_urlService;
    std::optional<bool> answer;
    std::optional<QString> error;
    try {
        answer = co_await store.urlExists();
    } catch (const StoreFileError& failure) {
        error = failure.text();
    } catch (const std::exception& failure) {
        error = QStringLiteral("The file %1 cannot be used: %2")
                    .arg(store.path(), QString::fromUtf8(failure.what()));
    }
    // The state may have been destroyed during the co_await, so no member is touched before this
    // test.
    if (!guard)
        co_return;
    if (error)
        printDiagnostic(*error);
    // Exactly one of the two is set from here on: a throw leaves `answer` empty.
    m_hasSource = answer;
    m_loadError = error;
    m_isLoading = false;
    emit changed();
}

void MyHomePageState::retry() {
    // Repeated calls while a check is under way must not start a second one beside it.
    if (m_isLoading)
        return;
    m_isLoading = true;
    m_loadError.reset();
    emit changed();
    startDetached(checkUrlExists(), QStringLiteral("Checking the saved sources"));
}
