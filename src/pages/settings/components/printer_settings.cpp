#include "pages/settings/components/printer_settings.h"

#include "common/async.h"
#include "widgets/circular_progress.h"
#include "widgets/outlined_field.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
constexpr int formSide = 400;

QWidget* centred(QWidget* content) {
    auto* page = new QWidget;
    auto* layout = new QGridLayout(page);
    layout->addWidget(content, 0, 0, Qt::AlignCenter);
    return page;
}
} // namespace

PrinterSettings::PrinterSettings(QWidget* parent)
    : QWidget(parent), m_state(new PrinterSettingsState(this)), m_pages(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("printerSettings"));
    auto* spinner = new CircularProgress(40);
    spinner->setObjectName(QStringLiteral("loadingIndicator"));
    m_pages->addWidget(centred(spinner));
    m_pages->addWidget(centred(buildForm()));
    m_pages->addWidget(centred(buildLoadError()));
    connect(m_state, &PrinterSettingsState::changed, this, &PrinterSettings::rebuild);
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
    for (size_t i = 0; i < m_fields.size(); ++i) {
        auto* field = new OutlinedField(labels.at(i));
        field->setObjectName(names.at(i));
        field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
        m_fields.at(i) = field;
        column->addWidget(field);
        connectField(static_cast<Field>(i));
    }

    m_underline = new QCheckBox(QStringLiteral("Show underline"));
    m_underline->setObjectName(QStringLiteral("showUnderlineCheckBox"));
    connect(m_underline, &QCheckBox::clicked, m_state, &PrinterSettingsState::setShowUnderLine);
    column->addWidget(m_underline, 0, Qt::AlignLeft);

    auto* save = new QPushButton(QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("saveSettingsButton"));
    save->setMinimumSize(100, 40);
    save->setCursor(Qt::PointingHandCursor);
    connect(save, &QPushButton::clicked, this, [this] {
        startDetached(m_state->save(), QStringLiteral("Saving the printer settings"));
    });
    column->addWidget(save, 0, Qt::AlignLeft);
    column->addStretch(1);
    return box;
}

QWidget* PrinterSettings::buildLoadError() {
    auto* box = new QWidget;
    box->setFixedWidth(formSide);
    auto* column = new QVBoxLayout(box);
    auto* title = new QLabel(QStringLiteral("The printer settings cannot be loaded"));
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px; color: #b71c1c;"));
    title->setWordWrap(true);
    m_loadError = new QLabel;
    m_loadError->setObjectName(QStringLiteral("loadErrorLabel"));
    m_loadError->setWordWrap(true);
    m_loadError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* advice = new QLabel(
        QStringLiteral("Nothing has been changed. Repair or remove the file, then press Retry."));
    advice->setWordWrap(true);
    auto* retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setMinimumSize(100, 40);
    connect(retry, &QPushButton::clicked, this, [this] {
        startDetached(m_state->showSavedData(), QStringLiteral("Loading the printer settings"));
    });
    column->addWidget(title);
    column->addWidget(m_loadError);
    column->addWidget(advice);
    column->addWidget(retry, 0, Qt::AlignLeft);
    return box;
}

void PrinterSettings::connectField(Field field) {
    QLineEdit* edit = m_fields.at(static_cast<size_t>(field))->lineEdit();
    connect(edit, &QLineEdit::textEdited, this, [this, field, edit](const QString& text) {
        const QString digits = m_state->editField(field, text);
        if (digits != text) {
            const int cursor =
                PrinterSettingsState::digitsOnly(text.left(edit->cursorPosition())).size();
            edit->setText(digits);
            edit->setCursorPosition(cursor);
        }
    });
}

void PrinterSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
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
        m_loadError->setText(m_state->loadError());
        m_pages->setCurrentIndex(2);
        return;
    case PrinterSettingsState::Phase::Ready:
        break;
    }
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const auto field = static_cast<Field>(i);
        QLineEdit* edit = m_fields.at(i)->lineEdit();
        if (edit->text() != m_state->fieldText(field))
            edit->setText(m_state->fieldText(field));
        m_fields.at(i)->setHint(m_state->fieldHint(field));
    }
    m_underline->setChecked(m_state->model().printerSetting().showUnderLine);
    m_pages->setCurrentIndex(1);
}
