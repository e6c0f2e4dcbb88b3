#pragma once

#include "models/remote_source.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Whose the entries of the printed-order ledger are. An entry belongs to a saved source by its
// record id, never by its place in the list: editing a source's URL, reordering or deleting
// sources moves no entry to another source.
//
// While only one source has ever been seen, every entry is a bare order id and nothing needs to
// be kept (a one-source ledger keeps its bytes). The first time a second source shows, the
// source seen first (the first saved one when the run started with several) is pinned as the
// owner of the bare ids, and every source becomes an owner with a name of its own, kept in a
// small file beside the ledger: its entries are "id@name". The name is the source's URL as it
// was when the owner was made (a comma written %2C, a % as %25), so the entries an earlier
// station wrote for it still count, and it stays when the URL is edited. A deleted source's
// owner is kept, not saved any more: its entries belong to nobody, and a source saved later (even
// with the same record id or URL) gets a new owner and a name never used before.
class LedgerOwners {
public:
    struct Owner {
        int recordId = 0;
        QString name;     // "id@name" entries are this owner's
        QStringList urls; // every URL its source had while saved
        bool bareIds = false;
        bool saved = true; // false once its source was deleted
    };

    // Reads the text of the owners file. Throws FormatError when it is not one.
    static LedgerOwners fromText(const QString& text);
    // The file's text; empty while nothing needs to be kept.
    QString toText() const;

    // Brings the owners in step with the saved sources, in file order. True when the owners
    // file must be written again.
    bool keep(const RemoteSourceList& saved);

    // The ledger entry of an order from the source at `sourceUrl`.
    QString entryOf(const QString& orderId, const QString& sourceUrl) const;
    // Every entry that records this order as printed: its own entry, and for the owner of the
    // bare ids also the named one.
    QStringList entriesOf(const QString& orderId, const QString& sourceUrl) const;

    const QList<Owner>& owners() const { return m_owners; }

    // A URL as it stands in an entry: commas would split the entry.
    static QString entrySafe(QString url);

private:
    // The owner of the orders of `sourceUrl`: a saved one first, else the latest that had it.
    const Owner* ownerOf(const QString& sourceUrl) const;
    // A name for a new owner of `url` that no owner ever had.
    QString freshName(const QString& url) const;
    void addOwner(int recordId, const QString& url, bool bareIds, bool saved);

    QList<Owner> m_owners; // empty while only one source was ever seen
    // Before any owner exists: the one source seen so far in this run.
    std::optional<int> m_onlyRecordId;
    QString m_onlyUrl;
};
