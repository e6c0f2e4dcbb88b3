#pragma once

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

// The receipt printer settings.
struct PrinterSetting {
    double fontSize = 18;
    double pageWidth = 400;
    double copies = 1;
    bool showUnderLine = false;

    // How many receipts of each order the printing makes: one per whole number from 0 below
    // `copies` (2.5 makes 3; 0 or less, or no number, makes none).
    double receiptCount() const { return copies > 0 ? std::ceil(copies) : 0; }

    // Needs the four keys: three JSON numbers and a boolean; throws FormatError otherwise.
    static PrinterSetting fromMap(const nlohmann::ordered_json& map);
    // {"fontSize", "pageWidth", "copies", "showUnderLine"} in that order.
    nlohmann::ordered_json toMap() const;
};

// The root of the settings file.
class SettingsModel {
public:
    SettingsModel() = default;
    explicit SettingsModel(PrinterSetting printerSetting) : m_printerSetting(printerSetting) {}

    // The defaults are made when first read, unless a value was assigned before.
    PrinterSetting& printerSetting();
    const PrinterSetting& printerSetting() const;
    void setPrinterSetting(const PrinterSetting& value) { m_printerSetting = value; }

    // Needs "printerSetting" to be an object; throws FormatError otherwise.
    static SettingsModel fromMap(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toMap() const;

private:
    mutable std::optional<PrinterSetting> m_printerSetting;
};
