/*
 * Builds the first-run form and wires it to its AddUrlState. Typed text goes into the state, and a
 * press of the button starts the state's save(). The state answers by signals: changed() leads to
 * rebuild(), which turns the loading flag into the button's busy look, and saved() is passed on as
 * sourceSaved().
 */
#include "widgets/add_url.h"

#include "common/async.h"
#include "widgets/busy_button.h"
#include "widgets/outlined_field.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>

namespace {
constexpr int boxWidth = 400;
} // namespace

AddUrl::AddUrl(UrlService& sources, std::shared_ptr<NoticeSink> notices, QWidget* parent)
    : QWidget(parent), m_state(new AddUrlState(sources, std::move(notices), this)),
      m_urlField(new OutlinedField(QStringLiteral("URL"))),
      m_saveButton(new BusyButton(QStringLiteral("Save"))) {
    setObjectName(QStringLiteral("addUrl"));

    m_urlField->setObjectName(QStringLiteral("urlField"));
    connect(m_urlField->lineEdit(), &QLineEdit::textEdited, m_state, &AddUrlState::setUrlText);
    // Enter goes through click(), which does nothing on a disabled button, so it cannot start a
    // second save while the button is busy.
    connect(m_urlField->lineEdit(), &QLineEdit::returnPressed, m_saveButton, &QPushButton::click);

    m_saveButton->setObjectName(QStringLiteral("saveUrlButton"));
    m_saveButton->setFixedSize(80, 50);
    m_saveButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: #f5f0e1; border: none; border-radius: 6px; font-size: 20px;"
        " color: #4e342e; }"
        "QPushButton:hover { background: #ece3c9; }"));
    connect(m_saveButton, &QPushButton::clicked, this,
            [this] { startDetached(m_state->save(), QStringLiteral("Saving the first URL")); });

    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("addUrlBox"));
    box->setFixedWidth(boxWidth);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_urlField, 1);
    row->addWidget(m_saveButton);

    auto* page = new QGridLayout(this);
    page->addWidget(box, 0, 0, Qt::AlignCenter);

    connect(m_state, &AddUrlState::changed, this, &AddUrl::rebuild);
    connect(m_state, &AddUrlState::saved, this, &AddUrl::sourceSaved);
    // The changed() signal reports later changes only, so the button's first look is set here.
    rebuild();
}

void AddUrl::rebuild() {
    m_saveButton->setBusy(m_state->isLoading());
}
