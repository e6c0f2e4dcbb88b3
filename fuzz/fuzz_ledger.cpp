// The printed-order ledger as it lies on disk (everything after the first line of the input)
// and an order id (the first line). The ledger holds an id without a comma exactly when the id
// is one of its comma-separated entries; once recorded, any id is held (so it never prints
// again) and every earlier entry still is.
#include "fuzz_input.h"

#include "common/errors.h"
#include "services/local_data_service.h"
#include "services/printer_service.h"
#include "support/await.h"

#include <cstdio>
#include <cstdlib>

namespace {

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "ledger: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzinput::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [idBytes, ledgerBytes] = fuzzinput::firstLineAndRest(fuzzinput::bytes(data, size));
    const QString id = QString::fromUtf8(idBytes);
    const QString path = fuzzinput::scratchPath(QStringLiteral("printedIds.txt"));
    fuzzinput::writeFile(path, ledgerBytes);
    const LocalDataService files(path);

    QString ledger;
    try {
        ledger = await(files.getPrintedIds());
    } catch (const FileError&) {
        return 0;
    }
    const QStringList entries = ledger.split(QLatin1Char(','));
    if (!id.contains(QLatin1Char(',')))
        check(PrinterService::ledgerHolds(ledger, id) == entries.contains(id),
              "membership differs from the entries");
    for (const QString& entry : entries)
        check(PrinterService::ledgerHolds(ledger, entry), "an entry is not held");

    await(files.addToPrintedId(id));
    const QString recorded = await(files.getPrintedIds());
    check(PrinterService::ledgerHolds(recorded, id), "a recorded id is not held");
    for (const QString& entry : entries)
        check(PrinterService::ledgerHolds(recorded, entry), "recording lost an entry");
    return 0;
}
