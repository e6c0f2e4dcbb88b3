#pragma once

#include "data/result.h"
#include "models/remote_source.h"
#include "services/local_data_service.h"

#include <QCoroTask>
#include <QString>

// The saved sources in urls.json of the data folder. Keeps no copy: every get reads anew.
class UrlService {
public:
    UrlService();
    explicit UrlService(QString path);

    QString path() const { return m_path; }

    // success with the sources in file order; the failure "No URL Saved" with an empty list when
    // there is no file or it is empty. Throws StoreFileError when the file exists but cannot be
    // read or is not a JSON array of well-typed source objects.
    QCoro::Task<Result<RemoteSourceList>> get() const;
    // Starts writing the whole list and returns at once. Writes happen in call order.
    // A failed write is printed on standard output; use write() to learn the outcome.
    void save(const RemoteSourceList& sources) const;
    // The same write, awaitable: throws FileError when it fails.
    QCoro::Task<void> write(RemoteSourceList sources) const;
    // True when get succeeds with at least one source. Throws StoreFileError like get.
    QCoro::Task<bool> urlExists() const;

    // The compact file text of a list.
    static QString encode(const RemoteSourceList& sources);

private:
    QString m_path;
    LocalDataService m_files;
};
