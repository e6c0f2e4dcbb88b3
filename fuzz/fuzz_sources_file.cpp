// The sources file (urls.json) as it lies on disk, read through UrlService. A file that reads
// must be written back by the station in a form that reads as the same sources.
#include "fuzz_input.h"

#include "common/errors.h"
#include "services/url_service.h"
#include "support/await.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool sameSources(const RemoteSourceList& left, const RemoteSourceList& right) {
    if (left.size() != right.size())
        return false;
    for (qsizetype i = 0; i < left.size(); ++i) {
        const RemoteSource& a = *left[i];
        const RemoteSource& b = *right[i];
        if (a.id != b.id || a.baseUrl != b.baseUrl || a.jwt != b.jwt || a.expireAt != b.expireAt)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzinput::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzzinput::scratchPath(QStringLiteral("urls.json"));
    fuzzinput::writeFile(path, fuzzinput::bytes(data, size));
    const UrlService urls(path);
    Result<RemoteSourceList> read;
    try {
        read = await(urls.get());
    } catch (const StoreFileError&) {
        return 0;
    }
    if (!read.success || !read.data)
        return 0;

    await(urls.write(*read.data));
    const Result<RemoteSourceList> again = await(urls.get());
    if (!again.data || !sameSources(*read.data, *again.data)) {
        std::fprintf(stderr, "the written sources file does not read back the same\n");
        std::abort();
    }
    return 0;
}
