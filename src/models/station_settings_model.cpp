/*
 * Converts the station's settings to and from JSON and maps receipt papers to their names. One
 * table serves both directions of the paper names and the list of choices, so they cannot drift
 * apart. Reading fills a default-built model with the values that are present, and throws
 * FormatError rather than clamp or replace a bad one.
 */
#include "models/station_settings_model.h"

#include "common/errors.h"

#include <array>
#include <utility>

namespace {
// These names are stored in station.json, so changing one makes files that hold the old name fail
// to read. A new paper needs an entry here and a larger array size.
constexpr std::array<std::pair<ReceiptPaper, const char*>, 3> paperNames{{
    {ReceiptPaper::A4, "A4"},
    {ReceiptPaper::Roll80, "80 mm roll"},
    {ReceiptPaper::Roll58, "58 mm roll"},
}};

bool flag(const nlohmann::ordered_json& map, const char* key, bool fallback) {
    const auto found = map.find(key);
    if (found == map.end())
        return fallback;
    if (!found->is_boolean())
        throw FormatError(QStringLiteral("\"%1\" is not true or false").arg(QLatin1String(key)));
    return found->get<bool>();
}

// Takes no fallback, unlike flag(): a missing key gives an empty text, which is also the default
// of both printer members.
QString text(const nlohmann::ordered_json& map, const char* key) {
    const auto found = map.find(key);
    if (found == map.end())
        return QString();
    if (!found->is_string())
        throw FormatError(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
    return QString::fromStdString(found->get<std::string>());
}
} // namespace

QString receiptPaperName(ReceiptPaper paper) {
    for (const auto& [value, name] : paperNames) {
        if (value == paper)
            return QString::fromLatin1(name);
    }
    // Reached only for a value that the table does not hold.
    return QStringLiteral("A4");
}

ReceiptPaper receiptPaperFromName(const QString& name) {
    for (const auto& [value, known] : paperNames) {
        // The match is exact, including case and spaces: "80 mm roll" gives Roll80, while "a4" or
        // "80mm roll" throws.
        if (name == QLatin1String(known))
            return value;
    }
    throw FormatError(
        QStringLiteral("\"%1\" is not a receipt paper (A4, 80 mm roll, 58 mm roll)").arg(name));
}

QStringList receiptPaperNames() {
    QStringList names;
    for (const auto& entry : paperNames)
        names.append(QString::fromLatin1(entry.second));
    return names;
}

StationSettingsModel StationSettingsModel::fromMap(const nlohmann::ordered_json& map) {
    if (!map.is_object())
        throw FormatError(QStringLiteral("the station settings are not a JSON object"));
    StationSettingsModel model;
    if (const auto volume = map.find("alertVolume"); volume != map.end()) {
        // The range is tested as long long before the value is narrowed to int, so a huge number
        // cannot wrap into range. 101 and 80.0 are both refused, the second because it is a float.
        if (!volume->is_number_integer() || volume->get<long long>() < 0 ||
            volume->get<long long>() > maxVolume)
            throw FormatError(
                QStringLiteral("\"alertVolume\" is not a whole number from 0 to 100"));
        model.alertVolume = volume->get<int>();
    }
    if (const auto paper = map.find("receiptPaper"); paper != map.end()) {
        if (!paper->is_string())
            throw FormatError(QStringLiteral("\"receiptPaper\" is not a text"));
        model.receiptPaper =
            receiptPaperFromName(QString::fromStdString(paper->get<std::string>()));
    }
    model.startAtLogin = flag(map, "startAtLogin", model.startAtLogin);
    model.autoAccept = flag(map, "autoAccept", model.autoAccept);
    model.printer = text(map, "printer");
    model.backupPrinter = text(map, "backupPrinter");
    if (const auto keep = map.find("keepCustomerDays"); keep != map.end()) {
        // 0 is allowed because it has a meaning of its own, to keep the details for ever.
        if (!keep->is_number_integer() || keep->get<long long>() < 0 ||
            keep->get<long long>() > maxKeepCustomerDays)
            throw FormatError(QStringLiteral("\"keepCustomerDays\" is not a whole number from 0 "
                                             "to %1")
                                  .arg(maxKeepCustomerDays));
        model.keepCustomerDays = keep->get<int>();
    }
    return model;
}

nlohmann::ordered_json StationSettingsModel::toMap() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["alertVolume"] = alertVolume;
    map["receiptPaper"] = receiptPaperName(receiptPaper).toStdString();
    map["startAtLogin"] = startAtLogin;
    map["autoAccept"] = autoAccept;
    map["printer"] = printer.toStdString();
    map["backupPrinter"] = backupPrinter.toStdString();
    // A value of 90 is left out and comes back through the default in fromMap, while 30 is
    // written. Changing the default would therefore change the meaning of files without this key.
    if (keepCustomerDays != defaultKeepCustomerDays)
        map["keepCustomerDays"] = keepCustomerDays;
    return map;
}
