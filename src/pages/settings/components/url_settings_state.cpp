#include "pages/settings/components/url_settings_state.h"

#include "common/diagnostics.h"
#include "common/errors.h"
#include "services/auth_service.h"
#include "services/source_login.h"
#include "widgets/notice_sink.h"

#include <QPointer>
#include <algorithm>

namespace {

// The index of the first record with that id and URL; -1 when there is none.
qsizetype indexOfRecord(const RemoteSourceList& sources, int id, const QString& baseUrl) {
    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (sources[i]->id == id && sources[i]->baseUrl == baseUrl)
            return i;
    }
    return -1;
}

} // namespace

UrlSettingsState::UrlSettingsState(UrlService sources, std::shared_ptr<NoticeSink> notices,
                                   QObject* parent)
    : QObject(parent), m_authService(std::make_shared<AuthService>(sources)),
      m_urlService(std::move(sources)), m_notices(noticesOrOwn(std::move(notices))) {}

UrlSettingsState::~UrlSettingsState() = default;

void UrlSettingsState::chooseSource(const RemoteSourcePtr& source) {
    m_editingSource = source;
    m_urlText = source->baseUrl;
    emit urlTextReplaced();
    emit changed();
}

QCoro::Task<void> UrlSettingsState::loadSources() {
    QPointer<UrlSettingsState> guard(this);
    m_sourcesLoaded = false;
    m_loadError.clear();
    emit changed();

    const UrlService service = m_urlService;
    RemoteSourceList loaded;
    QString error;
    try {
        const Result<RemoteSourceList> result = co_await service.get();
        loaded = result.data.value_or(RemoteSourceList());
    } catch (const StoreFileError& failure) {
        error = failure.text();
        printDiagnostic(error);
    }
    if (!guard)
        co_return;
    m_sources = loaded;
    m_loadError = error;
    m_sourcesLoaded = error.isEmpty();
    emit changed();
}

QCoro::Task<void> UrlSettingsState::save() {
    if (!canSave())
        co_return;
    QPointer<UrlSettingsState> guard(this);
    const std::shared_ptr<NoticeSink> notices = m_notices;
    m_isLoading = true;
    emit changed();

    const SourceLogin::Attempt attempt =
        co_await SourceLogin::login(m_authService, m_urlText, m_sources);
    if (!guard)
        co_return;
    if (!attempt.login.success || !attempt.login.data) {
        m_isLoading = false;
        emit changed();
        notices->showError(SourceLogin::failureMessage(attempt.typedText));
        co_return;
    }

    // The edit mode at this moment counts: an entry may have been chosen during the login.
    const RemoteSourcePtr loggedIn = *attempt.login.data;
    const RemoteSourcePtr edited = m_editingSource;
    int editedId = 0;
    QString editedUrl;
    if (edited) {
        editedId = edited->id;
        editedUrl = edited->baseUrl;
        m_editingSource.reset();
    }
    const QString newUrl = attempt.url;
    // Made in the file as it is at the save's turn, so a token a login saved meanwhile stays.
    const bool editing = edited != nullptr;
    const UrlService::Edit edit = [loggedIn, editing, editedId, editedUrl,
                                   newUrl](RemoteSourceList& sources) {
        if (!editing) {
            // A source saved meanwhile may have taken the new source's id.
            const bool taken =
                std::any_of(sources.cbegin(), sources.cend(), [&](const RemoteSourcePtr& source) {
                    return source->id == loggedIn->id;
                });
            if (taken)
                loggedIn->id = SourceLogin::freshId(sources);
            sources.append(loggedIn);
            return true;
        }
        // Only the edited record moves: another source sharing its id stays. It keeps its id
        // and takes the new URL with the token of the login to that URL.
        const qsizetype at = indexOfRecord(sources, editedId, editedUrl);
        if (at >= 0)
            sources.removeAt(at);
        sources.append(
            std::make_shared<RemoteSource>(editedId, newUrl, loggedIn->jwt, loggedIn->expireAt));
        return true;
    };

    const bool written = co_await changeSources(edit);
    if (written)
        notices->showSuccess(QStringLiteral("URL saved successfully"));
    if (!guard)
        co_return;
    m_isLoading = false;
    if (written) {
        m_urlText.clear();
        emit urlTextReplaced();
    } else if (edited && !m_editingSource) {
        // The list was read again: stay in edit mode on the same saved source, if it is there.
        for (const RemoteSourcePtr& source : std::as_const(m_sources)) {
            if (source->id == editedId && source->baseUrl == editedUrl) {
                m_editingSource = source;
                break;
            }
        }
    }
    emit changed();
}

QCoro::Task<void> UrlSettingsState::removeSource(RemoteSourcePtr source) {
    if (!m_sourcesLoaded || !m_sources.contains(source))
        co_return;
    m_sources.removeAll(source);
    emit changed();
    const int id = source->id;
    const QString baseUrl = source->baseUrl;
    const UrlService::Edit edit = [id, baseUrl](RemoteSourceList& sources) {
        const qsizetype at = indexOfRecord(sources, id, baseUrl);
        if (at < 0)
            return false;
        sources.removeAt(at);
        return true;
    };
    co_await changeSources(edit);
}

QCoro::Task<bool> UrlSettingsState::changeSources(UrlService::Edit edit) {
    QPointer<UrlSettingsState> guard(this);
    const std::shared_ptr<NoticeSink> notices = m_notices;
    const UrlService service = m_urlService;
    RemoteSourceList saved;
    QString problem;
    try {
        saved = co_await service.change(edit);
    } catch (const StoreFileError& failure) {
        problem = failure.text();
        printDiagnostic(problem);
    } catch (const FileError& failure) {
        problem = QStringLiteral("the file %1 could not be written (%2)")
                      .arg(service.path(), failure.problem());
        printDiagnostic(failure.text());
    }
    if (problem.isEmpty()) {
        if (guard) {
            m_sources = saved;
            emit changed();
        }
        co_return true;
    }
    notices->showError(QStringLiteral("The URLs were not saved: %1.").arg(problem));
    // The file keeps what it held before: show that again.
    if (guard)
        co_await loadSources();
    co_return false;
}
