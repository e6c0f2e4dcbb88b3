#pragma once

#include "pages/settings/components/printer_settings_state.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class OutlinedField;

// The form in which staff set how receipts are printed: line width, copies, font size and
// underlining. It loads the stored settings when first shown and stores them on "Save". Under
// the copies a line says how many receipts each order prints.
class PrinterSettings : public QWidget {
    Q_OBJECT

public:
    // Notices go to `notices` (noticesOrOwn).
    explicit PrinterSettings(std::shared_ptr<NoticeSink> notices = nullptr,
                             QWidget* parent = nullptr);

    PrinterSettingsState* state() const { return m_state; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    using Field = PrinterSettingsState::Field;

    QWidget* buildForm();
    void showLoadError();
    void connectField(Field field);
    void rebuild();

    PrinterSettingsState* m_state;
    QStackedLayout* m_pages;
    std::array<OutlinedField*, 3> m_fields{};
    QCheckBox* m_underline = nullptr;
    QLabel* m_copiesMeaning = nullptr;
    QVBoxLayout* m_errorPage = nullptr;
    QWidget* m_errorView = nullptr;
    bool m_started = false;
};
