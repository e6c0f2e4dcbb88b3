#pragma once

#include "data/result.h"
#include "models/remote_source.h"
#include "services/local_data_service.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

// The saved sources in urls.json of the data folder, and the one way to that file. Keeps no
// copy: every get reads anew.
//
// Each constructed UrlService is a store of its own; copies share their store. The station makes
// one (main) and lends copies to every user: the logins' token saves, Settings and the first-run
// form. Within a store every read and write takes its turn, and a change is made to the file as
// it is at its turn, so a token saved by a login and a source saved in Settings never undo each
// other.
class UrlService {
public:
    // Over the sources file of the data folder.
    UrlService();
    explicit UrlService(QString path);

    QString path() const;

    // success with the sources in file order; the failure "No URL Saved" with an empty list when
    // there is no file or it is empty. Throws StoreFileError when the file exists but cannot be
    // read or is not a JSON array of well-typed source objects.
    QCoro::Task<Result<RemoteSourceList>> get() const;
    // True when get succeeds with at least one source. Throws StoreFileError like get.
    QCoro::Task<bool> urlExists() const;

    // Edits the saved list, given as the file holds it at the change's turn, and returns true to
    // have it written; false when it changed nothing.
    using Edit = std::function<bool(RemoteSourceList&)>;
    // Reads the file at its turn, applies the edit and writes the result before the next turn.
    // Returns the list the file holds afterwards. Throws StoreFileError when the file cannot be
    // used (nothing is written then) and FileError when the write fails.
    QCoro::Task<RemoteSourceList> change(Edit edit) const;

    // Starts replacing the whole list and returns at once. A failed write is printed on standard
    // output; use write() to learn the outcome.
    void save(const RemoteSourceList& sources) const;
    // The same replacement, awaitable: throws FileError when it fails.
    QCoro::Task<void> write(RemoteSourceList sources) const;

    // The compact file text of a list.
    static QString encode(const RemoteSourceList& sources);

private:
    struct Store;

    std::shared_ptr<Store> m_store;
};
