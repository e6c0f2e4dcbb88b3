/*
 * Runs the first-run save as one coroutine: log in to the typed URL, then write the resulting
 * source to the store. The form may be destroyed at either co_await, so what is needed afterwards
 * is held in locals, and members are touched only after a look at the guard.
 */
#include "widgets/add_url_state.h"

#include "common/diagnostics.h"
#include "common/errors.h"
#include "services/auth_service.h"
#include "services/source_login.h"
#include "widgets/notice_sink.h"

#include <QPointer>

// m_authService is declared before m_urlService, so it is built from `sources` before that is
// moved from.
AddUrlState::AddUrlState(UrlService sources, std::shared_ptr<NoticeSink> notices, QObject* parent)
    : QObject(parent), m_authService(std::make_shared<AuthService>(sources)),
      m_urlService(std::move(sources)), m_notices(noticesOrOwn(std::move(notices))) {}

AddUrlState::~AddUrlState() = default;

QCoro::Task<void> AddUrlState::save() {
    if (m_isLoading)
        co_return;
    QPointer<AddUrlState> guard(this);
    const std::shared_ptr<NoticeSink> notices = m_notices;
    m_isLoading = true;
    emit changed();

    const SourceLogin::Attempt attempt =
        co_await SourceLogin::login(m_authService, m_urlText, RemoteSourceList());
    if (!guard)
        co_return;
    if (!attempt.login.success || !attempt.login.data) {
        m_isLoading = false;
        emit changed();
        notices->showError(SourceLogin::failureMessage(attempt.typedText));
        co_return;
    }

    // Local copies let the write finish and its failure be reported even when the form is gone by
    // then.
    const UrlService service = m_urlService;
    const RemoteSourcePtr only = *attempt.login.data;
    const UrlService::Edit saveOnly = [only](RemoteSourceList& sources) {
        sources = {only};
        return true;
    };
    QString problem;
    try {
        // A sources file that exists but cannot be read may hold sources: the change never
        // replaces it.
        co_await service.change(saveOnly);
    } catch (const StoreFileError& failure) {
        problem = QStringLiteral("The URL was not saved. %1.").arg(failure.text());
    } catch (const FileError& failure) {
        problem = QStringLiteral("The URL was not saved: the file %1 could not be written (%2).")
                      .arg(failure.path(), failure.problem());
    }
    if (!problem.isEmpty()) {
        printDiagnostic(problem);
        notices->showError(problem);
    }
    if (!guard)
        co_return;
    // Loading ends before saved() is emitted, so a receiver of saved() finds the state idle.
    m_isLoading = false;
    emit changed();
    if (problem.isEmpty())
        emit saved();
}
