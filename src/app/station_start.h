#pragma once

#include <memory>
#include <optional>

class DataFolderLock;
class QWidget;

// The station's process around its window. One station per data folder: the first start takes
// the folder's lock (platform/data_folder_lock.h); a later start on the same folder asks that
// station to bring its window forward (platform/single_instance.h), says so on standard output
// and in the log, and ends. On POSIX systems the first start then splits into the crash
// supervisor and the station (platform/station_supervisor.h), unless the environment variable
// ORVAK_NO_SUPERVISOR is 1 (tests and benches that watch the station's own process). The
// supervisor holds the lock for the whole run and each station it starts shares it.
class StationStart {
public:
    StationStart();
    ~StationStart();
    StationStart(const StationStart&) = delete;
    StationStart& operator=(const StationStart&) = delete;

    // At the top of main, after --help and --version, before QApplication. Returns the status to
    // end this process with (a later start; the supervisor once the station has ended for good),
    // or nullopt in the station.
    std::optional<int> begin(int& argc, char** argv);

    // In the station, once its main window exists: later starts bring `window` forward for as
    // long as it lives.
    void answerLaterStarts(QWidget* window);

private:
    std::unique_ptr<DataFolderLock> m_lock;
};
