/*
 * Shows the form for the saved URLs and keeps it in step with a UrlSettingsState, which holds the
 * data and does the loading, saving and removing. Input goes to the state as typed text, as a
 * chosen card or as a started coroutine. The state answers with changed, which runs rebuild, and
 * with urlTextReplaced, which refills the field. The card list and the load error are two pages of
 * one stacked widget. The sources are read when the form is first shown, and Save stays disabled
 * until that read has worked.
 */
#include "pages/settings/components/url_settings.h"

#include "common/async.h"
#include "pages/settings/components/url_card.h"
#include "widgets/busy_button.h"
#include "widgets/file_error_view.h"
#include "widgets/helper_functions.h"
#include "widgets/outlined_field.h"
#include "widgets/svg_icon.h"
#include "widgets/touch.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int fieldWidth = 300;
constexpr int listWidth = 450;
constexpr int listHeight = 500;
} // namespace

UrlSettings::UrlSettings(UrlService sources, std::shared_ptr<NoticeSink> notices, QWidget* parent)
    : QWidget(parent), m_state(new UrlSettingsState(std::move(sources), std::move(notices), this)),
      m_urlField(new OutlinedField(QStringLiteral("URL"),
                                   SvgIcon(QStringLiteral(":/assets/icons/globe.svg"))
                                       .pixmap(22, QColor(0x61, 0x61, 0x61), devicePixelRatioF()))),
      m_saveButton(new BusyButton(QStringLiteral("Save"))), m_listArea(new QStackedWidget) {
    setObjectName(QStringLiteral("urlSettings"));

    m_urlField->setObjectName(QStringLiteral("urlField"));
    m_urlField->setFixedWidth(fieldWidth);
    // textEdited is emitted for the user's typing but not for setText, so refilling the field on
    // urlTextReplaced does not come back here as input.
    connect(m_urlField->lineEdit(), &QLineEdit::textEdited, m_state, &UrlSettingsState::setUrlText);
    // click() does nothing on a disabled button, so Return cannot start a save while Save is
    // disabled.
    connect(m_urlField->lineEdit(), &QLineEdit::returnPressed, m_saveButton, &QPushButton::click);
    connect(m_state, &UrlSettingsState::urlTextReplaced, this,
            [this] { m_urlField->lineEdit()->setText(m_state->urlText()); });

    m_saveButton->setObjectName(QStringLiteral("saveUrlButton"));
    m_saveButton->setMinimumWidth(80);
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
    // The order of the two pages matters: rebuild selects the list as index 0 and the error page
    // as index 1.
    m_listArea->addWidget(buildList());
    auto* errorPage = new QWidget;
    m_errorPage = new QVBoxLayout(errorPage);
    m_errorPage->setContentsMargins(0, 0, 0, 0);
    m_listArea->addWidget(errorPage);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 30, 20, 20);
    column->setSpacing(24);
    column->addLayout(row);
    column->addWidget(m_listArea, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(m_state, &UrlSettingsState::changed, this, &UrlSettings::rebuild);
    // Runs last because it needs both pages and their layouts. Nothing is loaded yet, so it leaves
    // Save disabled over an empty list.
    rebuild();
}

QWidget* UrlSettings::buildList() {
    QScrollArea* scroll = Touch::verticalScrollArea(QStringLiteral("savedUrlsScroll"));
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, #savedUrlsContent { background: transparent; }"));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("savedUrlsContent"));
    m_cards = new QVBoxLayout(content);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(8);
    // The stretch stays last and pushes the cards to the top; rebuildCards inserts by position
    // from 0, which keeps them in front of it.
    m_cards->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

void UrlSettings::showLoadError() {
    if (m_errorView && m_shownError == m_state->loadError())
        return;
    // A new view for every failure: the problem may differ after a retry.
    if (m_errorView) {
        m_errorPage->removeWidget(m_errorView);
        // deleteLater keeps the old view alive until the event loop runs again, so it is hidden to
        // vanish at once.
        m_errorView->hide();
        m_errorView->deleteLater();
    }
    m_shownError = m_state->loadError();
    auto* view = new FileErrorView(QStringLiteral("The saved URLs cannot be read"), m_shownError);
    connect(view, &FileErrorView::retryRequested, this, [this] {
        startDetached(m_state->loadSources(), QStringLiteral("Loading the saved URLs"));
    });
    m_errorView = view;
    m_errorPage->addWidget(view);
}

void UrlSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; the flag limits the automatic read
    // to the first one.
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
    if (failed)
        showLoadError();
    // A reload clears the error text before it reads, so the list page comes back while a retry is
    // running.
    m_listArea->setCurrentIndex(failed ? 1 : 0);
    rebuildCards();
}

void UrlSettings::rebuildCards() {
    const RemoteSourceList& sources = m_state->sources();
    // The lists are compared first: when they are equal, each source already has a card, so
    // value() cannot give null in the check after it. That check finds a record whose baseUrl was
    // changed in place, which the comparison of pointers does not see.
    const bool unchanged =
        sources == m_shownOrder &&
        std::all_of(sources.cbegin(), sources.cend(), [this](const RemoteSourcePtr& source) {
            return m_cardsBySource.value(source.get())->shownUrl() == source->baseUrl;
        });
    if (unchanged)
        return;
    // This copy shares ownership of the records, so the addresses used as keys in m_cardsBySource
    // cannot be reused by a new record while the cards stand.
    m_shownOrder = sources;

    // Cards are kept per source record and only put in the order of the list again, so a long
    // list is not built anew for every change.
    QHash<const RemoteSource*, UrlCard*> previous;
    // Whatever is still in previous after the loop has no place in the new list. Going from A, B,
    // C to A, C reuses A at position 0 and C at position 1, and leaves B to be deleted.
    previous.swap(m_cardsBySource);
    for (UrlCard* card : std::as_const(previous))
        m_cards->removeWidget(card);
    int position = 0;
    for (const RemoteSourcePtr& source : sources) {
        UrlCard* card = previous.take(source.get());
        if (card && card->shownUrl() != source->baseUrl) {
            // A card shows the URL it was made with, so an outdated one goes back among the
            // leftovers and a new card takes its place.
            previous.insert(source.get(), card);
            card = nullptr;
        }
        if (!card) {
            card = new UrlCard(source);
            connect(card, &UrlCard::chosen, m_state, &UrlSettingsState::chooseSource);
            connect(card, &UrlCard::deleteRequested, this, [this](const RemoteSourcePtr& chosen) {
                startDetached(confirmDelete(chosen), QStringLiteral("Deleting a URL"));
            });
        }
        m_cardsBySource.insert(source.get(), card);
        m_cards->insertWidget(position++, card);
        card->show();
    }
    // A card may be the sender of the signal that led here: let it finish before it goes.
    for (UrlCard* card : std::as_const(previous)) {
        card->hide();
        card->deleteLater();
    }
}

QCoro::Task<void> UrlSettings::confirmDelete(RemoteSourcePtr source) {
    // The form may be deleted while the dialog is open, and m_state, its child, goes with it; the
    // guard is therefore checked before m_state is used.
    QPointer<UrlSettings> guard(this);
    const bool confirmed = co_await showConfirmationDialog(this);
    if (!guard || !confirmed)
        co_return;
    co_await m_state->removeSource(source);
}
