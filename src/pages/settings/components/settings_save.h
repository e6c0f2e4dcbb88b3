#pragma once

#include "widgets/notice_sink.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

// What a settings form knows about one save of its values.
struct SettingsSave {
    // Why the form does not store these values; empty when it does.
    QString refusal;
    // Why the settings service will not write these values; empty when only a failed write can
    // stop it.
    QString whyNotWritten;
    // The form's part once the outcome is known (true: the file holds the values), for what it
    // shows and what it counts as saved. Called only while the form lives.
    std::function<void(bool written)> settle;
    // Runs once the values are written, whether the form still lives or not; a problem to tell,
    // or empty.
    std::function<QString()> followUp;
};

inline const QString settingsSavedText = QStringLiteral("Settings Saved");

// The save of a settings form, one flow for the receipt and the station settings, told through
// `notices`. `model` holds the values as they were at the press, stored whatever happens to the
// form meanwhile:
// - the form's refusal, if any, is told as "Settings not saved: <refusal>", and nothing is
//   written;
// - otherwise `service` writes the values, and the form settles with the outcome;
// - not written: "Settings not saved: <why>", the form's reason for such values or else that the
//   service's file could not be written;
// - written: the follow-up runs, and staff see "Settings Saved", or "The settings were saved, but
//   <problem>." when the follow-up had a problem.
template <typename Form, typename Service, typename Model>
QCoro::Task<void> saveSettings(std::shared_ptr<NoticeSink> notices, QPointer<Form> form,
                               Service service, Model model, SettingsSave save) {
    if (!save.refusal.isEmpty()) {
        notices->showError(QStringLiteral("Settings not saved: %1").arg(save.refusal));
        co_return;
    }
    const bool written = co_await service.save(model);
    if (form && save.settle)
        save.settle(written);
    if (!written) {
        const QString why =
            save.whyNotWritten.isEmpty()
                ? QStringLiteral("the file %1 could not be written.").arg(service.path())
                : save.whyNotWritten;
        notices->showError(QStringLiteral("Settings not saved: %1").arg(why));
        co_return;
    }
    const QString problem = save.followUp ? save.followUp() : QString();
    if (problem.isEmpty())
        notices->showSuccess(settingsSavedText);
    else
        notices->showError(QStringLiteral("The settings were saved, but %1.")
                               .arg(problem.left(1).toLower() + problem.mid(1)));
}
