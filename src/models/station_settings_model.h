#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

// The paper receipts are printed on: A4 sheets or a thermal roll of 80 or 58 mm.
enum class ReceiptPaper { A4, Roll80, Roll58 };

// "A4", "80 mm roll", "58 mm roll": the names in station.json and in the form.
QString receiptPaperName(ReceiptPaper paper);
// The paper of a name above; throws FormatError for any other text.
ReceiptPaper receiptPaperFromName(const QString& name);
// Every paper name, A4 first.
QStringList receiptPaperNames();

// The station's own settings, kept in station.json beside settings.json.
struct StationSettingsModel {
    static constexpr int maxVolume = 100;

    int alertVolume = maxVolume; // percent, 0 to 100
    ReceiptPaper receiptPaper = ReceiptPaper::A4;
    bool startAtLogin = true;
    bool autoAccept = false;
    // The printer receipts go to by its id; empty for the system's default printer.
    QString printer;
    // The printer a receipt moves to when the main one has not printed it in time; empty for none.
    QString backupPrinter;
    // How many days the history keeps the customer's name, phone, address and note of an
    // order; 0 keeps them for ever.
    static constexpr int defaultKeepCustomerDays = 90;
    static constexpr int maxKeepCustomerDays = 36500;
    int keepCustomerDays = defaultKeepCustomerDays;

    // A missing key keeps its default, so a file from an earlier version still reads. Throws
    // FormatError when the map is not an object or a present value has the wrong type or range.
    static StationSettingsModel fromMap(const nlohmann::ordered_json& map);
    // {"alertVolume", "receiptPaper", "startAtLogin", "autoAccept", "printer", "backupPrinter"}
    // in that order, then "keepCustomerDays" when it is not the default (a file written before
    // it existed keeps its bytes).
    nlohmann::ordered_json toMap() const;

    bool operator==(const StationSettingsModel&) const = default;
};
