#include "pages/settings/components/url_settings.h"

#include "common/async.h"
#include "helpers/helper_functions.h"
#include "pages/settings/components/url_card.h"
#include "widgets/busy_button.h"
#include "widgets/outlined_field.h"
#include "widgets/painted_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int fieldWidth = 300;
constexpr int listWidth = 450;
constexpr int listHeight = 500;
} // namespace

UrlSettings::UrlSettings(QWidget* parent)
    : QWidget(parent), m_state(new UrlSettingsState(this)),
      m_urlField(
          new OutlinedField(QStringLiteral("URL"), PaintedIcons::globe(QColor(0x55, 0x55, 0x55)))),
      m_saveButton(new BusyButton(QStringLiteral("Save"))), m_listArea(new QStackedWidget) {
    setObjectName(QStringLiteral("urlSettings"));

    m_urlField->setObjectName(QStringLiteral("urlField"));
    m_urlField->setFixedWidth(fieldWidth);
    connect(m_urlField->lineEdit(), &QLineEdit::textEdited, m_state, &UrlSettingsState::setUrlText);
    connect(m_urlField->lineEdit(), &QLineEdit::returnPressed, m_saveButton, &QPushButton::click);
    connect(m_state, &UrlSettingsState::urlTextReplaced, this,
            [this] { m_urlField->lineEdit()->setText(m_state->urlText()); });

    m_saveButton->setObjectName(QStringLiteral("saveUrlButton"));
    m_saveButton->setMinimumSize(80, 40);
    m_saveButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: #f5f0e1; border: none; border-radius: 6px; padding: 0 14px;"
        " font-size: 15px; color: #4e342e; }"
        "QPushButton:hover { background: #ece3c9; }"
        "QPushButton:disabled { color: #9e9e9e; }"));
    connect(m_saveButton, &QPushButton::clicked, this,
            [this] { startDetached(m_state->save(), QStringLiteral("Saving a URL")); });

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch(1);
    row->addWidget(m_urlField);
    row->addWidget(m_saveButton);
    row->addStretch(1);

    m_listArea->setObjectName(QStringLiteral("savedUrls"));
    m_listArea->setFixedSize(listWidth, listHeight);
    m_listArea->addWidget(buildList());
    m_listArea->addWidget(buildLoadError());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 30, 20, 20);
    column->setSpacing(24);
    column->addLayout(row);
    column->addWidget(m_listArea, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(m_state, &UrlSettingsState::changed, this, &UrlSettings::rebuild);
    rebuild();
}

QWidget* UrlSettings::buildList() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("savedUrlsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, #savedUrlsContent { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("savedUrlsContent"));
    m_cards = new QVBoxLayout(content);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(8);
    m_cards->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget* UrlSettings::buildLoadError() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    auto* title = new QLabel(QStringLiteral("The saved URLs cannot be loaded"));
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px; color: #b71c1c;"));
    title->setWordWrap(true);
    m_loadError = new QLabel;
    m_loadError->setObjectName(QStringLiteral("loadErrorLabel"));
    m_loadError->setWordWrap(true);
    m_loadError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* advice = new QLabel(QStringLiteral(
        "Nothing has been changed and no URL can be saved until the file is read. Repair or "
        "remove the file, then press Retry."));
    advice->setWordWrap(true);
    auto* retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setMinimumSize(100, 40);
    connect(retry, &QPushButton::clicked, this, [this] {
        startDetached(m_state->loadSources(), QStringLiteral("Loading the saved URLs"));
    });
    column->addWidget(title);
    column->addWidget(m_loadError);
    column->addWidget(advice);
    column->addWidget(retry, 0, Qt::AlignLeft);
    column->addStretch(1);
    return box;
}

void UrlSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        startDetached(m_state->loadSources(), QStringLiteral("Loading the saved URLs"));
    }
}

void UrlSettings::rebuild() {
    m_saveButton->setLabel(m_state->editingSource() ? QStringLiteral("Update")
                                                    : QStringLiteral("Save"));
    m_saveButton->setBusy(m_state->isLoading());
    m_saveButton->setEnabled(m_state->canSave());

    const bool failed = !m_state->loadError().isEmpty();
    m_loadError->setText(m_state->loadError());
    m_listArea->setCurrentIndex(failed ? 1 : 0);
    rebuildCards();
}

void UrlSettings::rebuildCards() {
    QStringList urls;
    for (const RemoteSourcePtr& source : m_state->sources())
        urls.append(source->baseUrl);
    if (m_state->sources() == m_shownSources && urls == m_shownUrls)
        return;
    m_shownSources = m_state->sources();
    m_shownUrls = urls;

    // A card may be the sender of the signal that led here: let it finish before it goes.
    for (UrlCard* card : m_listArea->findChildren<UrlCard*>()) {
        m_cards->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    int position = 0;
    for (const RemoteSourcePtr& source : m_shownSources) {
        auto* card = new UrlCard(source);
        connect(card, &UrlCard::chosen, m_state, &UrlSettingsState::chooseSource);
        connect(card, &UrlCard::deleteRequested, this, [this](const RemoteSourcePtr& chosen) {
            startDetached(confirmDelete(chosen), QStringLiteral("Deleting a URL"));
        });
        m_cards->insertWidget(position++, card);
    }
}

QCoro::Task<void> UrlSettings::confirmDelete(RemoteSourcePtr source) {
    QPointer<UrlSettings> guard(this);
    const bool confirmed = co_await showConfirmationDialog(this);
    if (!guard || !confirmed)
        co_return;
    co_await m_state->removeSource(source);
}
