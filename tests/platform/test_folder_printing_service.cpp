/*
 * Checks a printing service whose printer is a folder: a job becomes a numbered PDF file in it.
 * The tests point a service at a path in a temporary directory, take the printer that listPrinters
 * reports and hand it back to printPdf, then read the directory to see what was written. Both
 * calls answer asynchronously, so await waits for the value or rethrows the error. The numbering
 * lives in the file names alone, which is why a second service can carry on from the first.
 */
#include "common/errors.h"
#include "platform/folder_printing_service.h"
#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A file that cannot be opened reads as empty, so a missing job fails the caller's comparison with
// the expected bytes.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns from this helper only: a failed open marks the test as failed, but the caller's
// next lines still run. The file is closed on return, so its bytes can be read at once.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestFolderPrintingService : public QObject {
    Q_OBJECT

private slots:
    void isTheOneDefaultPrinter() {
        QTemporaryDir root;
        FolderPrintingService printing(root.path());
        const QList<PrinterInfo> printers = await(printing.listPrinters());
        QCOMPARE(printers.size(), 1);
        QCOMPARE(printers[0].id, root.path());
        QVERIFY(printers[0].isDefault);
        // The id is the path as given, while the name is expected with the platform's own
        // separators, such as backslashes on Windows.
        QVERIFY(printers[0].name.contains(QDir::toNativeSeparators(root.path())));
    }

    void jobsAreNumberedFilesThatNeverOverwrite() {
        QTemporaryDir root;
        // Neither level of this path exists yet, so the first job has to make both.
        const QString folder = root.filePath(QStringLiteral("receipts/today"));
        FolderPrintingService printing(folder);
        const PrinterInfo printer = await(printing.listPrinters()).first();

        // The folder is made on the first job.
        QVERIFY(await(printing.printPdf(printer, "%PDF-first", QStringLiteral("Document"))));
        QVERIFY(await(printing.printPdf(printer, "%PDF-second", QStringLiteral("Document"))));
        // QDir sorts by name, and the zero-padded numbers make that the order of printing.
        QCOMPARE(QDir(folder).entryList(QDir::Files),
                 (QStringList{"000001-Document.pdf", "000002-Document.pdf"}));
        QCOMPARE(readAll(folder + QStringLiteral("/000001-Document.pdf")),
                 QByteArray("%PDF-first"));
        QCOMPARE(readAll(folder + QStringLiteral("/000002-Document.pdf")),
                 QByteArray("%PDF-second"));

        // Numbers go on after the highest one there, whatever else the folder holds.
        writeFile(folder + QStringLiteral("/000041-Archived.pdf"), "old");
        // The folder now holds four files, so counting them would give 5 as the next number; the
        // highest number plus one gives the expected 42. A name without a number must not disturb
        // this.
        writeFile(folder + QStringLiteral("/notes.txt"), "not a job");
        QVERIFY(await(printing.printPdf(printer, "%PDF-third", QStringLiteral("Document"))));
        QCOMPARE(readAll(folder + QStringLiteral("/000042-Document.pdf")),
                 QByteArray("%PDF-third"));
        QCOMPARE(readAll(folder + QStringLiteral("/000041-Archived.pdf")), QByteArray("old"));

        // Another service on the same folder (a second station) continues the numbering.
        FolderPrintingService other(folder);
        // The printer listed by the first service works here too, as both services stand for the
        // same folder.
        QVERIFY(await(other.printPdf(printer, "%PDF-fourth", QStringLiteral("Document"))));
        QCOMPARE(readAll(folder + QStringLiteral("/000043-Document.pdf")),
                 QByteArray("%PDF-fourth"));
    }

    void jobNameStaysInsideTheFolder_data() {
        QTest::addColumn<QString>("jobName");
        QTest::addColumn<QString>("fileName");
        // Dots and slashes each turn into an underscore: the six characters of "../../" give six,
        // and the slash after etc gives one more.
        QTest::newRow("path") << "../../etc/passwd"
                              << "000001-______etc_passwd.pdf";
        QTest::newRow("empty") << ""
                               << "000001-job.pdf";
        // The cedilla letter, the colon and the slash are replaced one for one, while the space
        // stays.
        QTest::newRow("accents and symbols") << "Reçu: 12/3"
                                             << "000001-Re_u_ 12_3.pdf";
    }

    void jobNameStaysInsideTheFolder() {
        QFETCH(QString, jobName);
        QFETCH(QString, fileName);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("jobs"));
        FolderPrintingService printing(folder);
        QVERIFY(await(printing.printPdf(await(printing.listPrinters()).first(), "%PDF", jobName)));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{fileName});
        // Listing the root as well catches a file that lands beside the folder instead of in it.
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"jobs"});
    }

    void failures() {
        QTemporaryDir root;
        const QString blocker = root.filePath(QStringLiteral("blocker"));
        // A plain file in the place of the parent directory makes creating the folder impossible,
        // whatever rights the test runs with.
        writeFile(blocker, "a file where the folder should be");
        FolderPrintingService printing(blocker + QStringLiteral("/receipts"));
        // Listing still works here; the folder is first needed when a job is printed.
        const PrinterInfo printer = await(printing.listPrinters()).first();
        QVERIFY_THROWS_EXCEPTION(
            PrintError, await(printing.printPdf(printer, "%PDF", QStringLiteral("Document"))));

        FolderPrintingService good(root.filePath(QStringLiteral("ok")));
        QVERIFY_THROWS_EXCEPTION(PrintError,
                                 await(good.printPdf(PrinterInfo{"elsewhere", "Elsewhere", true},
                                                     "%PDF", QStringLiteral("Document"))));
        // The foreign printer id has to be refused before the folder is made, so a refused job
        // leaves nothing behind.
        QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("ok"))));
    }
};

QTEST_MAIN(TestFolderPrintingService)
#include "test_folder_printing_service.moc"
