#include "widgets/add_url_state.h"

#include "common/diagnostics.h"
#include "common/errors.h"
#include "services/auth_service.h"
#include "services/source_login.h"
#include "widgets/helper_functions.h"

#include <QPointer>

AddUrlState::AddUrlState(QObject* parent)
    : QObject(parent), m_authService(std::make_shared<AuthService>()) {}

AddUrlState::~AddUrlState() = default;

QCoro::Task<void> AddUrlState::save() {
    if (m_isLoading)
        co_return;
    QPointer<AddUrlState> guard(this);
    m_isLoading = true;
    emit changed();

    const SourceLogin::Attempt attempt =
        co_await SourceLogin::login(m_authService, m_urlText, RemoteSourceList());
    if (!guard)
        co_return;
    if (!attempt.login.success || !attempt.login.data) {
        m_isLoading = false;
        emit changed();
        showErrorDialog(SourceLogin::failureMessage(attempt.typedText));
        co_return;
    }

    const UrlService service = m_urlService;
    RemoteSourceList only;
    only.append(*attempt.login.data);
    QString problem;
    try {
        // A sources file that exists but cannot be read may hold sources: never replace it.
        co_await service.get();
        co_await service.write(only);
    } catch (const StoreFileError& failure) {
        problem = QStringLiteral("The URL was not saved. %1.").arg(failure.text());
    } catch (const FileError& failure) {
        problem = QStringLiteral("The URL was not saved: the file %1 could not be written (%2).")
                      .arg(failure.path(), failure.problem());
    }
    if (!problem.isEmpty()) {
        printDiagnostic(problem);
        showErrorDialog(problem);
    }
    if (!guard)
        co_return;
    m_isLoading = false;
    emit changed();
    if (problem.isEmpty())
        emit saved();
}
