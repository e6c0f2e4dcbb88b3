/*
 * Converts the printer settings and the root object around them to and from JSON. Reading is
 * strict: a missing key throws FormatError and no default steps in. Defaults come in only for a
 * model built without a printer setting, which creates them on first access, including the access
 * made when it is written out.
 */
#include "models/settings_model.h"

#include "common/errors.h"

namespace {
const nlohmann::ordered_json& member(const nlohmann::ordered_json& map, const char* key) {
    const auto found = map.find(key);
    if (found == map.end())
        throw FormatError(QStringLiteral("the key \"%1\" is missing").arg(QLatin1String(key)));
    return *found;
}

double number(const nlohmann::ordered_json& map, const char* key) {
    const auto& value = member(map, key);
    if (!value.is_number())
        throw FormatError(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key)));
    // Integers and fractions both pass, and no range is checked: a "copies" of 2.5 is kept as it
    // is and rounded up only by receiptCount().
    return value.get<double>();
}
} // namespace

PrinterSetting PrinterSetting::fromMap(const nlohmann::ordered_json& map) {
    if (!map.is_object())
        throw FormatError(QStringLiteral("the printer settings are not a JSON object"));
    PrinterSetting setting;
    setting.fontSize = number(map, "fontSize");
    setting.pageWidth = number(map, "pageWidth");
    setting.copies = number(map, "copies");
    const auto& underline = member(map, "showUnderLine");
    if (!underline.is_boolean())
        throw FormatError(QStringLiteral("\"showUnderLine\" is not true or false"));
    setting.showUnderLine = underline.get<bool>();
    return setting;
}

nlohmann::ordered_json PrinterSetting::toMap() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["fontSize"] = fontSize;
    map["pageWidth"] = pageWidth;
    map["copies"] = copies;
    map["showUnderLine"] = showUnderLine;
    return map;
}

PrinterSetting& SettingsModel::printerSetting() {
    if (!m_printerSetting)
        m_printerSetting = PrinterSetting{};
    return *m_printerSetting;
}

const PrinterSetting& SettingsModel::printerSetting() const {
    // The member is mutable, so this const read may write. Threads that share a model need a lock
    // even for reading.
    if (!m_printerSetting)
        m_printerSetting = PrinterSetting{};
    return *m_printerSetting;
}

SettingsModel SettingsModel::fromMap(const nlohmann::ordered_json& map) {
    if (!map.is_object())
        throw FormatError(QStringLiteral("the settings are not a JSON object"));
    const auto& printer = member(map, "printerSetting");
    // PrinterSetting::fromMap would refuse this too; testing here lets the message name the key.
    if (!printer.is_object())
        throw FormatError(QStringLiteral("\"printerSetting\" is not a JSON object"));
    return SettingsModel(PrinterSetting::fromMap(printer));
}

nlohmann::ordered_json SettingsModel::toMap() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    // A model that was never given a setting writes the defaults: 18, 400, 1 and false.
    map["printerSetting"] = printerSetting().toMap();
    return map;
}
