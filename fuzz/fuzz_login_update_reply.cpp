// The body of a 200 reply to a login or an order update, decoded and parsed the way ApiClient's
// postBody does. A login reply's token goes into the source record and from there into the
// sources file: what the file gets must read back as the same token and expiry.
#include "fuzz_input.h"

#include "common/json_text.h"
#include "models/remote_source.h"
#include "services/auth_service.h"
#include "services/url_service.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzinput::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Json = nlohmann::ordered_json;
    const QString text = QString::fromUtf8(fuzzinput::bytes(data, size));
    const Json reply = Json::parse(text.toStdString(), nullptr, false);
    if (reply.is_discarded())
        return 0;

    auto source =
        std::make_shared<RemoteSource>(7, QStringLiteral("https://shop.test"), QString(), 0);
    if (!AuthService::applyLoginReply(*source, reply))
        return 0;

    const Json saved = parseJson(UrlService::encode({source}));
    const RemoteSourcePtr readBack = RemoteSource::fromJson(saved.at(0));
    if (readBack->jwt != source->jwt || readBack->expireAt != source->expireAt ||
        readBack->id != source->id || readBack->baseUrl != source->baseUrl) {
        std::fprintf(stderr, "the saved source does not read back\n");
        std::abort();
    }
    return 0;
}
