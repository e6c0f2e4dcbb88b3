#pragma once

#include "pages/settings/components/station_settings_state.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedLayout;
class QVBoxLayout;

// The form of the station's own settings: the alert volume with "Test sound", the receipt paper
// with "Test print", the printer and the backup printer, start at login and automatic accept. It
// loads station.json when first shown and stores it on "Save". Either printer may be the receipt
// printer that speaks ESC/POS; while one is, its connection (network host and port, or USB
// device) and paper width show below the choices. The form scrolls when the page is too low.
class StationSettings : public QWidget {
    Q_OBJECT

public:
    static inline const QString systemDefaultPrinterText = QStringLiteral("System default printer");
    static inline const QString noBackupPrinterText = QStringLiteral("None");

    explicit StationSettings(StationSettingsOptions options = {}, QWidget* parent = nullptr);

    StationSettingsState* state() const { return m_state; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildForm();
    void showLoadError();
    void rebuild();
    // Fills a printer choice: `first` (the empty id) and then the listed printers, with the
    // chosen one kept even when it is not listed now.
    void fillPrinters(QComboBox* box, const QString& first, const QString& chosen);
    QWidget* buildReceiptPrinterRow();
    void showReceiptPrinter();
    void receiptPrinterEdited();

    StationSettingsState* m_state;
    QStackedLayout* m_pages;
    QSlider* m_volumeSlider = nullptr;
    QSpinBox* m_volumeSpin = nullptr;
    QComboBox* m_paper = nullptr;
    QPushButton* m_testPrint = nullptr;
    QComboBox* m_printer = nullptr;
    QComboBox* m_backupPrinter = nullptr;
    QLabel* m_printersProblem = nullptr;
    QWidget* m_receiptPrinterRow = nullptr;
    QVBoxLayout* m_formColumn = nullptr;
    QComboBox* m_receiptLink = nullptr;
    QLineEdit* m_receiptAddress = nullptr;
    QSpinBox* m_receiptPort = nullptr;
    QComboBox* m_receiptPaper = nullptr;
    QCheckBox* m_startAtLogin = nullptr;
    QCheckBox* m_autoAccept = nullptr;
    QSpinBox* m_keepCustomerDays = nullptr;
    QVBoxLayout* m_errorPage = nullptr;
    QWidget* m_errorView = nullptr;
    bool m_started = false;
};
