/*
 * Lays out three centred texts and a button in one column, and passes the button's click on as
 * retryRequested(). The view does not read the file itself, so whoever shows it must act on that
 * signal.
 */
#include "widgets/file_error_view.h"

#include "widgets/filled_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
QLabel* paragraph(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // A label left to guess would treat text that looks like markup as rich text; file names and
    // error texts must appear as they are.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
} // namespace

FileErrorView::FileErrorView(const QString& headline, const QString& problem, QWidget* parent)
    : QWidget(parent) {
    // A centred column of at most 720 pixels, so long texts wrap into readable lines.
    auto* column = new QWidget(this);
    column->setMaximumWidth(720);
    auto* title = paragraph(headline, "fileErrorHeadline", column);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    auto* detail = paragraph(problem, "fileErrorProblem", column);
    auto* note = paragraph(QStringLiteral("Orvak has not changed the file. Repair or remove it, "
                                          "then press Retry."),
                           "fileErrorNote", column);
    auto* retry = new FilledButton(QStringLiteral("Retry"), column);
    retry->setObjectName(QStringLiteral("retryButton"));
    connect(retry, &QPushButton::clicked, this, &FileErrorView::retryRequested);

    auto* lines = new QVBoxLayout(column);
    lines->setSpacing(16);
    // This stretch and the equal one at the end keep the lines in the vertical middle.
    lines->addStretch(1);
    lines->addWidget(title);
    lines->addWidget(detail);
    lines->addWidget(note);
    lines->addWidget(retry, 0, Qt::AlignHCenter);
    lines->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addStretch(1);
    // The column's stretch of 100 against 1 gives it nearly all the width until it reaches its
    // maximum. The two outer stretches then share the rest: about 150 pixels each in a view 1020
    // wide.
    layout->addWidget(column, 100);
    layout->addStretch(1);
}
