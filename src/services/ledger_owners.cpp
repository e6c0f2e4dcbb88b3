/*
 * Decides the text an order is recorded under, so that equal order ids from different sources stay
 * apart. Until keep has seen a second source there are no owners and the entry is the bare order
 * id; from then on each saved source has an owner, and the first one goes on using bare ids.
 * entryOf and entriesOf find the owner by URL through ownerOf and build the entry from its name,
 * which outlives an edit of the URL. fromText and toText carry the owners, but not the single
 * source remembered before them, to and from JSON.
 */
#include "services/ledger_owners.h"

#include "common/errors.h"
#include "common/json_text.h"

#include <algorithm>
#include <limits>

namespace {

const nlohmann::ordered_json& ownerMember(const nlohmann::ordered_json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end())
        throw FormatError(QStringLiteral("an owner has no \"%1\"").arg(QLatin1String(key)));
    return *found;
}

} // namespace

// The percent sign has to go first: "a,b%" becomes "a%2Cb%25", while replacing the comma first
// would turn its "%2C" into "%252C".
QString LedgerOwners::entrySafe(QString url) {
    return url.replace(QLatin1Char('%'), QLatin1String("%25"))
        .replace(QLatin1Char(','), QLatin1String("%2C"));
}

// Blank text gives no owners, the counterpart of toText. One bad element throws FormatError for
// the whole text, so a partly read list is never returned.
LedgerOwners LedgerOwners::fromText(const QString& text) {
    LedgerOwners owners;
    if (text.trimmed().isEmpty())
        return owners;
    nlohmann::ordered_json json;
    try {
        json = parseJson(text);
    } catch (const nlohmann::json::exception&) {
        throw FormatError(QStringLiteral("it is not valid JSON"));
    }
    const auto list = json.is_object() ? json.find("owners") : json.end();
    if (list == json.end() || !list->is_array())
        throw FormatError(QStringLiteral("it has no list of owners"));
    for (const nlohmann::ordered_json& element : *list) {
        if (!element.is_object())
            throw FormatError(QStringLiteral("an owner is not a JSON object"));
        const auto& id = ownerMember(element, "id");
        const auto& name = ownerMember(element, "name");
        const auto& urls = ownerMember(element, "urls");
        const auto& bareIds = ownerMember(element, "bareIds");
        const auto& saved = ownerMember(element, "saved");
        // Compared as 64 bits before the cast below, so 2147483648 is refused instead of becoming
        // another record's id.
        if (!id.is_number_integer() || id.get<qint64>() < std::numeric_limits<int>::min() ||
            id.get<qint64>() > std::numeric_limits<int>::max())
            throw FormatError(QStringLiteral("an owner's \"id\" is not a record id"));
        if (!name.is_string() || jsonText(name).isEmpty() || !urls.is_array() ||
            !bareIds.is_boolean() || !saved.is_boolean())
            throw FormatError(QStringLiteral("an owner's members have the wrong types"));
        Owner owner;
        owner.recordId = static_cast<int>(id.get<qint64>());
        owner.name = jsonText(name);
        for (const nlohmann::ordered_json& url : urls) {
            if (!url.is_string())
                throw FormatError(QStringLiteral("an owner's URL is not a text"));
            owner.urls.append(jsonText(url));
        }
        owner.bareIds = bareIds.get<bool>();
        owner.saved = saved.get<bool>();
        owners.m_owners.append(owner);
    }
    return owners;
}

// No owners gives empty text rather than an empty list.
QString LedgerOwners::toText() const {
    if (m_owners.isEmpty())
        return {};
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Owner& owner : m_owners) {
        nlohmann::ordered_json urls = nlohmann::ordered_json::array();
        for (const QString& url : owner.urls)
            urls.push_back(jsonString(url));
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        object["id"] = owner.recordId;
        object["name"] = jsonString(owner.name);
        object["urls"] = urls;
        object["bareIds"] = owner.bareIds;
        object["saved"] = owner.saved;
        list.push_back(object);
    }
    nlohmann::ordered_json file = nlohmann::ordered_json::object();
    file["owners"] = list;
    return writeJson(file);
}

// Brings the owners in line with the saved sources and answers whether any owner was added or
// altered. Record 1 at A alone is only remembered, with false. Records 1 at A and 2 at B then make
// two owners, and order 7 is "7" from A but "7@B" from B.
bool LedgerOwners::keep(const RemoteSourceList& saved) {
    bool changed = false;
    if (m_owners.isEmpty()) {
        bool second = saved.size() > 1;
        for (const RemoteSourcePtr& source : saved) {
            if (!m_onlyRecordId)
                m_onlyRecordId = source->id;
            if (source->id != *m_onlyRecordId)
                second = true;
        }
        if (!second) {
            if (!saved.isEmpty())
                m_onlyUrl = saved.first()->baseUrl;
            return false;
        }
        // The bare ids stay with the source seen first, even when it is gone by now.
        const int pinned = *m_onlyRecordId;
        // The remembered id is set by now, since `second` can only be true for a list that is not
        // empty. When that record is gone, its owner is made from the last URL it had, as not
        // saved.
        const auto still = std::find_if(saved.cbegin(), saved.cend(),
                                        [pinned](const auto& one) { return one->id == pinned; });
        if (still != saved.cend())
            addOwner(pinned, (*still)->baseUrl, true, true);
        else
            addOwner(pinned, m_onlyUrl, true, false);
        changed = true;
    }

    // Runs parallel to m_owners, so each owner added below needs its own entry here.
    QList<bool> matched(m_owners.size(), false);
    QList<const RemoteSource*> unmatched;
    // The same record at the same URL, then the same record at a new URL (an edit).
    for (const RemoteSourcePtr& source : saved) {
        bool found = false;
        for (qsizetype i = 0; i < m_owners.size() && !found; ++i) {
            const Owner& owner = m_owners.at(i);
            if (owner.saved && !matched.at(i) && owner.recordId == source->id &&
                owner.urls.contains(source->baseUrl))
                matched[i] = found = true;
        }
        if (!found)
            unmatched.append(source.get());
    }
    for (const RemoteSource* source : std::as_const(unmatched)) {
        bool found = false;
        for (qsizetype i = 0; i < m_owners.size() && !found; ++i) {
            Owner& owner = m_owners[i];
            // Only a saved owner can be taken over. A record that was removed and comes back under
            // the same id gets a new owner, and its old one keeps its entries.
            if (owner.saved && !matched.at(i) && owner.recordId == source->id) {
                matched[i] = found = true;
                // The old URLs stay in the list and the name is left alone, so entries made before
                // the edit are still found.
                owner.urls.append(source->baseUrl);
                changed = true;
            }
        }
        if (!found) {
            addOwner(source->id, source->baseUrl, false, true);
            matched.append(true);
            changed = true;
        }
    }
    // Owners without a saved source are marked, not removed: ownerOf can still find them, and
    // their names stay taken.
    for (qsizetype i = 0; i < m_owners.size(); ++i) {
        if (m_owners.at(i).saved && !matched.at(i)) {
            m_owners[i].saved = false;
            changed = true;
        }
    }
    return changed;
}

void LedgerOwners::addOwner(int recordId, const QString& url, bool bareIds, bool saved) {
    Owner owner;
    owner.recordId = recordId;
    owner.name = freshName(url);
    owner.urls = {url};
    owner.bareIds = bareIds;
    owner.saved = saved;
    m_owners.append(owner);
}

// The first owner at A is named "A", the next "A%232", then "A%233". Owners no longer saved count
// as well, so two owners never share entries.
QString LedgerOwners::freshName(const QString& url) const {
    const auto taken = [this](const QString& name) {
        return std::any_of(m_owners.cbegin(), m_owners.cend(),
                           [&name](const Owner& owner) { return owner.name == name; });
    };
    const QString base = entrySafe(url);
    if (!taken(base))
        return base;
    // "%23" never comes out of entrySafe (every % in it is followed by 25 or 2C).
    for (int n = 2;; ++n) {
        const QString name = base + QStringLiteral("%23") + QString::number(n);
        if (!taken(name))
            return name;
    }
}

// Walks from the newest owner to the oldest. A saved owner with the URL wins over one no longer
// saved, even a newer one; with none saved, the newest former owner answers. Null when no owner
// ever had the URL.
const LedgerOwners::Owner* LedgerOwners::ownerOf(const QString& sourceUrl) const {
    const Owner* formerly = nullptr;
    for (auto it = m_owners.crbegin(); it != m_owners.crend(); ++it) {
        if (!it->urls.contains(sourceUrl))
            continue;
        if (it->saved)
            return &*it;
        if (!formerly)
            formerly = &*it;
    }
    return formerly;
}

// Gives the one entry to use for the order, which is also the first that entriesOf lists.
QString LedgerOwners::entryOf(const QString& orderId, const QString& sourceUrl) const {
    if (m_owners.isEmpty())
        return orderId;
    const Owner* owner = ownerOf(sourceUrl);
    // A source never saved while owners were kept: named by its URL, as before owners existed.
    if (!owner)
        return orderId + QLatin1Char('@') + entrySafe(sourceUrl);
    return owner->bareIds ? orderId : orderId + QLatin1Char('@') + owner->name;
}

// Gives every entry the order may stand under: for order 7 of the bare-id owner "A" these are "7"
// and "7@A", for another owner "B" just "7@B".
QStringList LedgerOwners::entriesOf(const QString& orderId, const QString& sourceUrl) const {
    if (m_owners.isEmpty())
        return {orderId};
    const Owner* owner = ownerOf(sourceUrl);
    if (!owner)
        return {orderId + QLatin1Char('@') + entrySafe(sourceUrl)};
    const QString named = orderId + QLatin1Char('@') + owner->name;
    // Its orders recorded while it was not the owner of the bare ids still count.
    return owner->bareIds ? QStringList{orderId, named} : QStringList{named};
}
