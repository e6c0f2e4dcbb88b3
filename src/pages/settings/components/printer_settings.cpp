/*
 * Shows one of three stacked pages, a spinner, the form or a load error, according to the phase of
 * PrinterSettingsState. The first show starts the load; changed() from the state runs rebuild(),
 * which picks the page and, once Ready, copies the texts, hints and tick into the widgets. Typing
 * takes the other way: the state gets the text and returns the filtered one for the field to show.
 */
#include "pages/settings/components/printer_settings.h"

#include "common/async.h"
#include "widgets/busy_indicator.h"
#include "widgets/file_error_view.h"
#include "widgets/filled_button.h"
#include "widgets/helper_functions.h"
#include "widgets/outlined_field.h"
#include "widgets/touch.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
constexpr int formSide = 400;
} // namespace

PrinterSettings::PrinterSettings(std::shared_ptr<NoticeSink> notices, QWidget* parent)
    : QWidget(parent), m_state(new PrinterSettingsState(std::move(notices), this)),
      m_pages(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("printerSettings"));
    auto* spinner = new BusyIndicator;
    spinner->setObjectName(QStringLiteral("loadingIndicator"));
    // The order of adding fixes the page numbers that rebuild() switches by: 0 spinner, 1 form, 2
    // load error.
    m_pages->addWidget(centredPage(spinner));
    m_pages->addWidget(centredPage(buildForm()));
    auto* errorPage = new QWidget;
    m_errorPage = new QVBoxLayout(errorPage);
    m_pages->addWidget(errorPage);
    connect(m_state, &PrinterSettingsState::changed, this, &PrinterSettings::rebuild);
    // The state starts in Loading, so this call only selects the spinner page.
    rebuild();
}

QWidget* PrinterSettings::buildForm() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("printerSettingsForm"));
    box->setFixedSize(formSide, formSide);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    const std::array<QString, 3> labels = {QStringLiteral("Page width"),
                                           QStringLiteral("Number of Copies"),
                                           QStringLiteral("Font Size")};
    const std::array<QString, 3> names = {QStringLiteral("pageWidthField"),
                                          QStringLiteral("copiesField"),
                                          QStringLiteral("fontSizeField")};
    // The index doubles as the Field value, so labels and names must stay in the order of that
    // enum.
    for (size_t i = 0; i < m_fields.size(); ++i) {
        auto* field = new OutlinedField(labels.at(i));
        field->setObjectName(names.at(i));
        field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        m_fields.at(i) = field;
        column->addWidget(field);
        // Must follow the store into m_fields, where connectField() looks the field up.
        connectField(static_cast<Field>(i));
        if (static_cast<Field>(i) == Field::Copies) {
            // What the number means, right under it.
            m_copiesMeaning = new QLabel;
            m_copiesMeaning->setObjectName(QStringLiteral("copiesMeaning"));
            column->addWidget(m_copiesMeaning);
        }
    }

    m_underline = new QCheckBox(QStringLiteral("Show underline"));
    m_underline->setObjectName(QStringLiteral("showUnderlineCheckBox"));
    // clicked comes only from the user, so setChecked() in rebuild() does not lead back into the
    // state.
    connect(m_underline, &QCheckBox::clicked, m_state, &PrinterSettingsState::setShowUnderLine);
    Touch::fitForFinger(m_underline);
    column->addWidget(m_underline, 0, Qt::AlignLeft);

    auto* save = new FilledButton(QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("saveSettingsButton"));
    save->setMinimumWidth(100);
    connect(save, &QPushButton::clicked, this, [this] {
        startDetached(m_state->save(), QStringLiteral("Saving the printer settings"));
    });
    column->addWidget(save, 0, Qt::AlignLeft);
    column->addStretch(1);
    return box;
}

void PrinterSettings::showLoadError() {
    // A new view for every failure: the problem may differ after a retry.
    if (m_errorView) {
        // The old view leaves the layout at once but is deleted later, because a new failure may
        // arrive while its own retryRequested is still being handled.
        m_errorPage->removeWidget(m_errorView);
        m_errorView->hide();
        m_errorView->deleteLater();
    }
    auto* view = new FileErrorView(QStringLiteral("The printer settings cannot be loaded"),
                                   m_state->loadError());
    connect(view, &FileErrorView::retryRequested, this, [this] {
        startDetached(m_state->showSavedData(), QStringLiteral("Loading the printer settings"));
    });
    m_errorView = view;
    m_errorPage->addWidget(view);
}

void PrinterSettings::connectField(Field field) {
    QLineEdit* edit = m_fields.at(static_cast<size_t>(field))->lineEdit();
    // textEdited is not emitted for setText(), so the correction below and the texts set by
    // rebuild() do not run this again.
    connect(edit, &QLineEdit::textEdited, this, [this, field, edit](const QString& text) {
        const QString number = m_state->editField(field, text);
        if (number != text) {
            // The cursor goes after the characters that survive to its left: with "1a2" and the
            // cursor behind the "a", "1a" filters to "1", so it lands at 1 in "12".
            const int cursor =
                PrinterSettingsState::numberText(text.left(edit->cursorPosition())).size();
            edit->setText(number);
            edit->setCursorPosition(cursor);
        }
        // editField() emits no changed(), so the line under the copies is refreshed here.
        m_copiesMeaning->setText(m_state->copiesMeaning());
    });
}

void PrinterSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the form reappears; loading only at the first keeps later
    // ones from overwriting unsaved edits.
    if (!m_started) {
        m_started = true;
        startDetached(m_state->showSavedData(), QStringLiteral("Loading the printer settings"));
    }
}

void PrinterSettings::rebuild() {
    switch (m_state->phase()) {
    case PrinterSettingsState::Phase::Loading:
        m_pages->setCurrentIndex(0);
        return;
    case PrinterSettingsState::Phase::LoadFailed:
        showLoadError();
        m_pages->setCurrentIndex(2);
        return;
    case PrinterSettingsState::Phase::Ready:
        break;
    }
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const auto field = static_cast<Field>(i);
        QLineEdit* edit = m_fields.at(i)->lineEdit();
        // setText() moves the cursor to the end, so a field that already shows the right text is
        // left alone, for instance when only the underline tick changed.
        if (edit->text() != m_state->fieldText(field))
            edit->setText(m_state->fieldText(field));
        m_fields.at(i)->setHint(m_state->fieldHint(field));
    }
    m_copiesMeaning->setText(m_state->copiesMeaning());
    m_underline->setChecked(m_state->model().printerSetting().showUnderLine);
    m_pages->setCurrentIndex(1);
}
