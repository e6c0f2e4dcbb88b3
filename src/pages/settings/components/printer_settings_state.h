#pragma once

#include "models/settings_model.h"
#include "services/setting_service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <array>
#include <memory>

class NoticeSink;

// State of the printer settings form: the settings being edited, the texts of the three number
// fields and whether the stored settings are loaded.
class PrinterSettingsState : public QObject {
    Q_OBJECT

public:
    enum class Field { PageWidth = 0, Copies = 1, FontSize = 2 };
    enum class Phase { Loading, Ready, LoadFailed };

    // Notices go to `notices` (noticesOrOwn); a question is asked over the window of `parent`
    // when it is a widget.
    explicit PrinterSettingsState(std::shared_ptr<NoticeSink> notices = nullptr,
                                  QObject* parent = nullptr);

    Phase phase() const { return m_phase; }
    // Names the settings file and what is wrong with it; empty unless loading failed.
    QString loadError() const { return m_loadError; }
    const SettingsModel& model() const { return m_model; }
    QString fieldText(Field field) const;
    // The field's setting in decimal form ("400.0"), the hint of the field.
    QString fieldHint(Field field) const;

    // Takes the user's edit of a field: every character that is not a digit or the first decimal
    // point is removed from the whole text, and the setting becomes the number that the text
    // reads as (an empty text keeps the setting as it was). Returns the filtered text, which the
    // field must show.
    QString editField(Field field, const QString& text);
    void setShowUnderLine(bool show);
    // What the copies field means: "Each order prints 3 receipts" (by the printing's own rule).
    QString copiesMeaning() const;

    // Loads the stored settings into the form. A settings file that cannot be used puts the form
    // in LoadFailed with a message instead of leaving it loading.
    QCoro::Task<void> showSavedData();
    // Stores the settings as they are now and tells the user whether that worked. More than
    // manyCopies copies are stored only once the user confirms them; when the user cancels, the
    // copies go back to the saved value, as does any number the store refuses.
    QCoro::Task<void> save();
    static constexpr double manyCopies = 5;

    // The digits of `text` and its first decimal point, in their order.
    static QString numberText(const QString& text);

signals:
    // The form must be drawn again.
    void changed();

private:
    double& setting(Field field);
    // The field shows and holds its saved value again.
    void restoreSaved(Field field);
    double setting(Field field) const;

    std::shared_ptr<NoticeSink> m_notices;
    SettingService m_service;
    SettingsModel m_model;
    SettingsModel m_saved; // as last loaded or stored
    Phase m_phase = Phase::Loading;
    QString m_loadError;
    std::array<QString, 3> m_fieldTexts;
};
