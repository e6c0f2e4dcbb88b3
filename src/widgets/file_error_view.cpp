#include "widgets/file_error_view.h"

#include "widgets/filled_button.h"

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
    label->setMaximumWidth(720);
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

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(detail, 0, Qt::AlignHCenter);
    layout->addWidget(note, 0, Qt::AlignHCenter);
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}
