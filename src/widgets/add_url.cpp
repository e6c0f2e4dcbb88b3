#include "widgets/add_url.h"

#include <QLabel>
#include <QVBoxLayout>

AddUrl::AddUrl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("addUrl"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Add-URL screen (placeholder)"), this), 0,
                      Qt::AlignLeft | Qt::AlignTop);
}
