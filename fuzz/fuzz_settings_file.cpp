// The settings file (settings.json) as it lies on disk, read through SettingService. Settings
// that read and save must read back the same.
#include "fuzz_input.h"

#include "common/errors.h"
#include "services/setting_service.h"
#include "support/await.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzinput::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzzinput::scratchPath(QStringLiteral("settings.json"));
    fuzzinput::writeFile(path, fuzzinput::bytes(data, size));
    const SettingService settings(path);
    SettingsModel model;
    try {
        model = await(settings.get());
    } catch (const StoreFileError&) {
        // Arbitrary bytes need not form a settings file, so this refusal is an ordinary outcome;
        // an exception of another type escapes and stops the fuzzer.
        return 0;
    }
    if (!await(settings.save(model)))
        return 0;

    const PrinterSetting& saved = model.printerSetting();
    // Reads the file a second time, now in the form save gave it. `saved` still refers to the
    // model of the first read, so a compared field that changes on the way out or back in shows up
    // as a difference.
    const PrinterSetting again = await(settings.get()).printerSetting();
    if (again.fontSize != saved.fontSize || again.pageWidth != saved.pageWidth ||
        again.copies != saved.copies || again.showUnderLine != saved.showUnderLine) {
        std::fprintf(stderr, "the saved settings do not read back the same\n");
        std::abort();
    }
    return 0;
}
