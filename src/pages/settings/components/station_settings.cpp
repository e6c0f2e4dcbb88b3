/*
 * Shows the station's settings as one of three stacked pages (busy indicator, scrolling form, load
 * error) and keeps the form in step with a StationSettingsState. An edit in a control calls a
 * setter of the state, the state emits changed(), and rebuild() writes the whole model back into
 * the controls with their signals held where they would echo. The first show event starts the
 * load, and the state's phase then decides which page is visible. Saving, test printing and
 * loading are coroutines started detached, so their outcome comes back through changed() or a
 * notice, not through a return value.
 */
#include "pages/settings/components/station_settings.h"

#include "common/async.h"
#include "pages/settings/components/settings_form_parts.h"
#include "widgets/busy_indicator.h"
#include "widgets/file_error_view.h"
#include "widgets/filled_button.h"
#include "widgets/helper_functions.h"
#include "widgets/touch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
constexpr int formWidth = 420;

} // namespace

// The state is a QObject child of this widget and is created before the body runs, because
// buildForm() connects controls straight to it.
StationSettings::StationSettings(StationSettingsOptions options, QWidget* parent)
    : QWidget(parent), m_state(new StationSettingsState(std::move(options), this)),
      m_pages(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("stationSettings"));
    auto* spinner = new BusyIndicator;
    spinner->setObjectName(QStringLiteral("loadingIndicator"));
    // rebuild() picks pages by number, so the order of the three addWidget() calls is fixed: 0 is
    // the busy indicator, 1 the form, 2 the error page.
    m_pages->addWidget(centredPage(spinner));
    QScrollArea* scroll = Touch::verticalScrollArea(QStringLiteral("stationSettingsScroll"));
    scroll->setWidget(centredPage(buildForm()));
    m_pages->addWidget(scroll);
    auto* errorPage = new QWidget;
    m_errorPage = new QVBoxLayout(errorPage);
    m_pages->addWidget(errorPage);
    // Connected only after buildForm() and the error page exist, because rebuild() uses their
    // pointers without checking them.
    connect(m_state, &StationSettingsState::changed, this, &StationSettings::rebuild);
    // The state begins in the Loading phase, so this first call only selects the busy indicator
    // and leaves the controls alone.
    rebuild();
}

// Creates the controls and wires each to its setter. Ranges and fixed item lists are set before
// the connect() calls, since filling a combo box or moving a range can change the current value
// and would otherwise count as an edit. The values themselves come later, from rebuild().
QWidget* StationSettings::buildForm() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("stationSettingsForm"));
    box->setFixedWidth(formWidth);
    auto* column = new QVBoxLayout(box);
    // Kept because showReceiptPrinter() moves the receipt printer row about in this layout.
    m_formColumn = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    column->addWidget(settingsHeading(QStringLiteral("Alert volume")));
    m_volumeSlider = new QSlider(Qt::Horizontal);
    m_volumeSlider->setObjectName(QStringLiteral("alertVolumeSlider"));
    m_volumeSlider->setRange(0, StationSettingsModel::maxVolume);
    m_volumeSpin = new QSpinBox;
    m_volumeSpin->setObjectName(QStringLiteral("alertVolumeSpin"));
    m_volumeSpin->setRange(0, StationSettingsModel::maxVolume);
    m_volumeSpin->setSuffix(QStringLiteral(" %"));
    // Slider and spin box share one setter and never talk to each other directly. Dragging the
    // slider to 40 stores 40 in the model, and the rebuild() that follows puts 40 into the spin
    // box with its signal blocked, so the setter is not called a second time.
    connect(m_volumeSlider, &QSlider::valueChanged, m_state, &StationSettingsState::setAlertVolume);
    connect(m_volumeSpin, &QSpinBox::valueChanged, m_state, &StationSettingsState::setAlertVolume);
    auto* testSound =
        settingsActionButton(QStringLiteral("Test sound"), QStringLiteral("testSoundButton"));
    connect(testSound, &QPushButton::clicked, m_state, &StationSettingsState::testSound);
    auto* volumeRow = new QHBoxLayout;
    volumeRow->addWidget(m_volumeSlider, 1);
    volumeRow->addWidget(m_volumeSpin);
    volumeRow->addWidget(testSound);
    column->addLayout(volumeRow);
    Touch::fitForFinger(m_volumeSlider);
    Touch::fitForFinger(m_volumeSpin);

    column->addSpacing(8);
    column->addWidget(settingsHeading(QStringLiteral("Receipt paper")));
    m_paper = new QComboBox;
    m_paper->setObjectName(QStringLiteral("receiptPaperCombo"));
    m_paper->addItems(receiptPaperNames());
    // The paper is found from the item's text, and rebuild() selects the item by text too, so
    // receiptPaperNames(), receiptPaperName() and receiptPaperFromName() have to agree on the
    // names.
    connect(m_paper, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_state->setReceiptPaper(receiptPaperFromName(m_paper->itemText(index)));
    });
    m_testPrint =
        settingsActionButton(QStringLiteral("Test print"), QStringLiteral("testPrintButton"));
    connect(m_testPrint, &QPushButton::clicked, this, [this] {
        startDetached(m_state->testPrint(), QStringLiteral("Printing the test receipt"));
    });
    Touch::fitForFinger(m_paper);
    auto* paperRow = new QHBoxLayout;
    paperRow->addWidget(m_paper, 1);
    paperRow->addWidget(m_testPrint);
    column->addLayout(paperRow);
    auto* printHint =
        new QLabel(QStringLiteral("Test print uses the saved settings and the saved printer."));
    printHint->setObjectName(QStringLiteral("testPrintHint"));
    printHint->setStyleSheet(QStringLiteral("font-size: 12px; color: #616161;"));
    column->addWidget(printHint);

    column->addSpacing(8);
    column->addWidget(settingsHeading(QStringLiteral("Printer")));
    m_printer = new QComboBox;
    m_printer->setObjectName(QStringLiteral("printerCombo"));
    // The item's data holds the printer id, while its text is only for display. The id is read out
    // before the setter runs, because the changed() it emits makes rebuild() clear and refill this
    // same box.
    connect(m_printer, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_state->setPrinter(m_printer->itemData(index).toString()); });
    Touch::fitForFinger(m_printer);
    column->addWidget(m_printer);
    column->addWidget(settingsHeading(QStringLiteral("Backup printer")));
    m_backupPrinter = new QComboBox;
    m_backupPrinter->setObjectName(QStringLiteral("backupPrinterCombo"));
    connect(m_backupPrinter, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_state->setBackupPrinter(m_backupPrinter->itemData(index).toString());
    });
    Touch::fitForFinger(m_backupPrinter);
    column->addWidget(m_backupPrinter);
    // Added here as a starting place only; showReceiptPrinter() puts the row under whichever
    // printer choice uses it.
    column->addWidget(buildReceiptPrinterRow());
    m_printersProblem = new QLabel;
    m_printersProblem->setObjectName(QStringLiteral("printersProblem"));
    m_printersProblem->setWordWrap(true);
    m_printersProblem->setStyleSheet(QStringLiteral("font-size: 12px; color: #B71C1C;"));
    m_printersProblem->hide();
    column->addWidget(m_printersProblem);

    column->addSpacing(8);
    m_startAtLogin = new QCheckBox(QStringLiteral("Start at login"));
    m_startAtLogin->setObjectName(QStringLiteral("startAtLoginCheckBox"));
    // Uses clicked, which setChecked() does not emit, so rebuild() can set this box and the next
    // one without blocking their signals.
    connect(m_startAtLogin, &QCheckBox::clicked, m_state, &StationSettingsState::setStartAtLogin);
    Touch::fitForFinger(m_startAtLogin);
    column->addWidget(m_startAtLogin, 0, Qt::AlignLeft);
    m_autoAccept = new QCheckBox(QStringLiteral("Accept new orders automatically"));
    m_autoAccept->setObjectName(QStringLiteral("autoAcceptCheckBox"));
    connect(m_autoAccept, &QCheckBox::clicked, m_state, &StationSettingsState::setAutoAccept);
    Touch::fitForFinger(m_autoAccept);
    column->addWidget(m_autoAccept, 0, Qt::AlignLeft);

    column->addSpacing(8);
    column->addWidget(settingsHeading(QStringLiteral("Keep customers' details for")));
    m_keepCustomerDays = new QSpinBox;
    m_keepCustomerDays->setObjectName(QStringLiteral("keepCustomerDaysSpin"));
    m_keepCustomerDays->setRange(0, StationSettingsModel::maxKeepCustomerDays);
    m_keepCustomerDays->setSuffix(QStringLiteral(" days"));
    // Qt shows this text in place of the number when the value is the minimum, so 0 reads as
    // "Always (never removed)" and 1 as "1 days".
    m_keepCustomerDays->setSpecialValueText(QStringLiteral("Always (never removed)"));
    connect(m_keepCustomerDays, &QSpinBox::valueChanged, m_state,
            &StationSettingsState::setKeepCustomerDays);
    Touch::fitForFinger(m_keepCustomerDays);
    column->addWidget(m_keepCustomerDays, 0, Qt::AlignLeft);
    auto* keepHint = new QLabel(QStringLiteral(
        "After that the name, phone number, address and note of an order leave the history; "
        "its figures stay for the reports."));
    keepHint->setObjectName(QStringLiteral("keepCustomerDaysHint"));
    keepHint->setWordWrap(true);
    keepHint->setStyleSheet(QStringLiteral("font-size: 12px; color: #616161;"));
    column->addWidget(keepHint);

    column->addSpacing(8);
    auto* save = new FilledButton(QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("saveSettingsButton"));
    save->setMinimumWidth(100);
    connect(save, &QPushButton::clicked, this, [this] {
        startDetached(m_state->save(), QStringLiteral("Saving the station settings"));
    });
    column->addWidget(save, 0, Qt::AlignLeft);
    return box;
}

// Builds the connection fields of the ESC/POS printer as one widget, so they can be moved and
// hidden together. All four controls report to receiptPrinterEdited(), which reads the whole row
// each time. The connections come last so that adding items and setting the port range do not
// count as edits.
QWidget* StationSettings::buildReceiptPrinterRow() {
    m_receiptPrinterRow = new QWidget;
    m_receiptPrinterRow->setObjectName(QStringLiteral("receiptPrinterRow"));
    auto* row = new QHBoxLayout(m_receiptPrinterRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_receiptLink = new QComboBox;
    m_receiptLink->setObjectName(QStringLiteral("receiptPrinterLink"));
    // The order matters: receiptPrinterEdited() and showReceiptPrinter() treat index 0 as network
    // and index 1 as USB.
    m_receiptLink->addItems({QStringLiteral("Network"), QStringLiteral("USB")});
    m_receiptAddress = new QLineEdit;
    m_receiptAddress->setObjectName(QStringLiteral("receiptPrinterAddress"));
    m_receiptPort = new QSpinBox;
    m_receiptPort->setObjectName(QStringLiteral("receiptPrinterPort"));
    m_receiptPort->setRange(1, 65535);
    m_receiptPaper = new QComboBox;
    m_receiptPaper->setObjectName(QStringLiteral("receiptPrinterPaper"));
    // The width in millimetres is the item's data; it is read back with currentData() and looked
    // up with findData().
    m_receiptPaper->addItem(QStringLiteral("80 mm"), 80);
    m_receiptPaper->addItem(QStringLiteral("58 mm"), 58);
    for (QWidget* control : std::initializer_list<QWidget*>{m_receiptLink, m_receiptAddress,
                                                            m_receiptPort, m_receiptPaper})
        Touch::fitForFinger(control);
    row->addWidget(m_receiptLink);
    row->addWidget(m_receiptAddress, 1);
    row->addWidget(m_receiptPort);
    row->addWidget(m_receiptPaper);
    connect(m_receiptLink, &QComboBox::currentIndexChanged, this,
            &StationSettings::receiptPrinterEdited);
    // textEdited reports typing but not setText(), which is why showReceiptPrinter() blocks the
    // other three controls and not this one.
    connect(m_receiptAddress, &QLineEdit::textEdited, this, &StationSettings::receiptPrinterEdited);
    connect(m_receiptPort, &QSpinBox::valueChanged, this, &StationSettings::receiptPrinterEdited);
    connect(m_receiptPaper, &QComboBox::currentIndexChanged, this,
            &StationSettings::receiptPrinterEdited);
    m_receiptPrinterRow->hide();
    return m_receiptPrinterRow;
}

void StationSettings::receiptPrinterEdited() {
    // Works on a copy of the current address and overwrites only the fields of the selected link,
    // so host and port stay stored while USB is selected.
    EscPosAddress address = m_state->receiptPrinter();
    address.link = m_receiptLink->currentIndex() == 1 ? EscPosAddress::Link::Usb
                                                      : EscPosAddress::Link::Network;
    const QString typed = m_receiptAddress->text().trimmed();
    if (address.link == EscPosAddress::Link::Network) {
        address.host = typed;
        // The spin box allows 1 to 65535, which fits quint16, so the cast loses nothing.
        address.port = static_cast<quint16>(m_receiptPort->value());
    } else {
        address.device = typed;
    }
    address.paperMm = m_receiptPaper->currentData().toInt();
    m_state->setReceiptPrinter(address);
}

// Copies the state's ESC/POS address into the row, then decides from the two printer choices
// whether the row is visible and where it stands.
void StationSettings::showReceiptPrinter() {
    const StationSettingsModel& model = m_state->model();
    const EscPosAddress& address = m_state->receiptPrinter();
    const bool network = address.link == EscPosAddress::Link::Network;
    // Without the blockers, setting the first control would run receiptPrinterEdited() while the
    // others still hold old values, and that mixture would be stored in the state.
    const QSignalBlocker linkBlock(m_receiptLink);
    const QSignalBlocker portBlock(m_receiptPort);
    const QSignalBlocker paperBlock(m_receiptPaper);
    m_receiptLink->setCurrentIndex(network ? 0 : 1);
    // The state holds the typed text trimmed, so the field is compared trimmed as well. Otherwise
    // a space typed at the end would be removed at once by the redraw that the keystroke causes.
    const QString shown = network ? address.host : address.device;
    // Only when it differs: setting the text moves the cursor to its end.
    if (m_receiptAddress->text().trimmed() != shown)
        m_receiptAddress->setText(shown);
    m_receiptAddress->setPlaceholderText(network ? QStringLiteral("Host name or IP address")
                                                 : QStringLiteral("/dev/usb/lp0"));
    m_receiptPort->setValue(address.port);
    // A USB device has no port, so the box is only hidden; its value stays for a return to the
    // network link.
    m_receiptPort->setVisible(network);
    m_receiptPaper->setCurrentIndex(m_receiptPaper->findData(address.paperMm));
    // Right under the printer it belongs to (the main printer's when both are ESC/POS).
    QComboBox* owner = EscPosAddress::isEscPos(model.printer)         ? m_printer
                       : EscPosAddress::isEscPos(model.backupPrinter) ? m_backupPrinter
                                                                      : nullptr;
    if (owner) {
        const int place = m_formColumn->indexOf(owner) + 1;
        // The row is moved only when it is not already in place. Each keystroke in the address
        // field leads here, and taking the field out of the layout each time would be needless
        // work.
        if (m_formColumn->indexOf(m_receiptPrinterRow) != place) {
            m_formColumn->removeWidget(m_receiptPrinterRow);
            // The index is worked out again because removing the row can shift the owner. With the
            // row at 9 under the main printer, the backup box is at 11 and place is 12; once the
            // row is out, the box is at 10 and the row belongs at 11. Inserting at 12 would put it
            // below the printers' problem text.
            m_formColumn->insertWidget(m_formColumn->indexOf(owner) + 1, m_receiptPrinterRow);
        }
    }
    m_receiptPrinterRow->setVisible(owner != nullptr);
}

void StationSettings::fillPrinters(QComboBox* box, const QString& first, const QString& chosen) {
    // The caller must hold back the box's signals: clear(), the first addItem() and
    // setCurrentIndex() all change the current index, and each change would be stored as a choice.
    box->clear();
    box->addItem(first, QString());
    for (const PrinterInfo& printer : m_state->printers())
        box->addItem(printer.name == printer.id
                         ? printer.id
                         : QStringLiteral("%1 (%2)").arg(printer.name, printer.id),
                     printer.id);
    // Offered whether or not printers could be listed. Its id follows the address being edited,
    // and setReceiptPrinter() updates a choice that names it, so the search below still finds the
    // entry after an edit.
    box->addItem(StationSettingsState::receiptPrinterText, m_state->receiptPrinterId());
    int index = box->findData(chosen);
    // A stored printer that is not in the list gets an entry of its own carrying its id. For
    // example, "Kitchen" is shown as "Kitchen (not available now)" but its data is still
    // "Kitchen", so saving another setting does not lose it.
    if (index < 0) {
        box->addItem(QStringLiteral("%1 (not available now)").arg(chosen), chosen);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

void StationSettings::showLoadError() {
    // A new view for every failure: the problem may differ after a retry.
    if (m_errorView) {
        // deleteLater() takes effect only once control returns to the event loop, so the old view
        // is taken out and hidden first; otherwise both would show for a moment. It is not deleted
        // directly because its own retryRequested signal may have led here.
        m_errorPage->removeWidget(m_errorView);
        m_errorView->hide();
        m_errorView->deleteLater();
    }
    auto* view = new FileErrorView(QStringLiteral("The station settings cannot be loaded"),
                                   m_state->loadError());
    connect(view, &FileErrorView::retryRequested, this, [this] {
        startDetached(m_state->showSavedData(), QStringLiteral("Loading the station settings"));
    });
    m_errorView = view;
    m_errorPage->addWidget(view);
}

void StationSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show loads. Showing the widget again later, for instance after switching
    // pages, would otherwise replace unsaved edits with the stored values.
    if (!m_started) {
        m_started = true;
        startDetached(m_state->showSavedData(), QStringLiteral("Loading the station settings"));
    }
}

// Draws the state after every changed(). While loading or after a failure it returns before
// reading the model, so only the Ready phase fills the controls.
void StationSettings::rebuild() {
    switch (m_state->phase()) {
    case StationSettingsState::Phase::Loading:
        m_pages->setCurrentIndex(0);
        return;
    case StationSettingsState::Phase::LoadFailed:
        showLoadError();
        m_pages->setCurrentIndex(2);
        return;
    case StationSettingsState::Phase::Ready:
        break;
    }
    const StationSettingsModel& model = m_state->model();
    {
        // The controls show the state; setting them must not echo back into it.
        const QSignalBlocker sliderBlock(m_volumeSlider);
        const QSignalBlocker spinBlock(m_volumeSpin);
        const QSignalBlocker paperBlock(m_paper);
        m_volumeSlider->setValue(model.alertVolume);
        m_volumeSpin->setValue(model.alertVolume);
        // Selects the item with this text; in a box that cannot be edited, a text that matches no
        // item leaves the selection as it was.
        m_paper->setCurrentText(receiptPaperName(model.receiptPaper));
        const QSignalBlocker printerBlock(m_printer);
        const QSignalBlocker backupBlock(m_backupPrinter);
        // Both lists are refilled on each change, not just after loading, because editing the
        // receipt printer's address changes the id behind its entry.
        fillPrinters(m_printer, systemDefaultPrinterText, model.printer);
        fillPrinters(m_backupPrinter, noBackupPrinterText, model.backupPrinter);
    }
    showReceiptPrinter();
    m_printersProblem->setText(m_state->printersProblem());
    m_printersProblem->setVisible(!m_state->printersProblem().isEmpty());
    // testPrint() emits changed() when it starts and when it ends, which turns the button off and
    // on again here.
    m_testPrint->setEnabled(!m_state->isTestPrinting());
    m_startAtLogin->setChecked(model.startAtLogin);
    m_autoAccept->setChecked(model.autoAccept);
    {
        // Without this, loading 30 days into a box that shows 0 would call
        // setKeepCustomerDays(30), whose changed() would start a second rebuild() inside this one.
        const QSignalBlocker keepBlock(m_keepCustomerDays);
        m_keepCustomerDays->setValue(model.keepCustomerDays);
    }
    // Comes last so that the form appears with its values already filled in.
    m_pages->setCurrentIndex(1);
}
