#include "widgets/file_error_view.h"

#include "widgets/filled_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
QLabel* paragraph(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
} // namespace

FileErrorView::FileErrorView(const QString& headline, const QString& problem, QWidget* parent)
    : QWidget(parent) {
    auto* title = paragraph(headline, "fileErrorHeadline", this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    auto* detail = paragraph(problem, "fileErrorProblem", this);
    auto* note = paragraph(QStringLiteral("Orvak has not changed the file. Repair or remove it, "
                                          "then press Retry."),
                           "fileErrorNote", this);
    auto* retry = new FilledButton(QStringLiteral("Retry"), this);
    retry->setObjectName(QStringLiteral("retryButton"));
    connect(retry, &QPushButton::clicked, this, &FileErrorView::retryRequested);

    // The paragraphs fill a centred column at most 720 wide: given only their preferred width,
    // wrapped paragraphs would be cut short in a narrow view.
    auto* column = new QWidget(this);
    column->setMaximumWidth(720);
    auto* paragraphs = new QVBoxLayout(column);
    paragraphs->setContentsMargins(0, 0, 0, 0);
    paragraphs->setSpacing(16);
    for (QLabel* label : {title, detail, note}) {
        label->setParent(column);
        paragraphs->addWidget(label);
    }
    retry->setParent(column);
    paragraphs->addWidget(retry, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
}
