#pragma once
// The event table. Anyone reads it; it changes only through the writes below,
// and each write notes what it changed itself: the due scan's plan and the
// reload's question rest on those notes, so no caller can leave one out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/event_record.h"

namespace tavrix {

// An identity no record of this process had before.
EventId NewEventId();

class EventStore {
public:
    using const_iterator = EventList::const_iterator;

    // ---- Reading ---------------------------------------------------------

    std::size_t size() const { return events_.size(); }
    bool empty() const { return events_.empty(); }
    const EventRecord& operator[](std::size_t index) const { return events_[index]; }
    const EventRecord& at(std::size_t index) const { return events_.at(index); }
    const_iterator begin() const { return events_.begin(); }
    const_iterator end() const { return events_.end(); }
    const EventList& Records() const { return events_; }
    operator const EventList&() const { return events_; }
    friend bool operator==(const EventStore& table, const EventList& records) { return table.events_ == records; }
    // Where the records lie: a table put in anew lies elsewhere.
    const EventRecord* data() const { return events_.data(); }
    bool Holds(int index) const { return index >= 0 && std::size_t(index) < events_.size(); }

    // The highest event index. A program has no table until its first load,
    // and every load and Remove leaves at least one event; the table read
    // before that answers 0, the value the program starts with, and every
    // reader also guards by size().
    int gLastEvent() const { return events_.empty() ? 0 : int(events_.size()) - 1; }

    // ---- What the writes noted --------------------------------------------

    // Goes up at every change of the events or of the table's shape (an edit,
    // Add, Remove, Paste, a load; not a run stamp): what the due scan keeps
    // about the table holds while this stays the same.
    std::uint64_t Changes() const { return changes_; }
    // The user changed the table since it was last loaded or saved: a reload
    // does not drop that without the user's word.
    bool Edited() const { return edited_; }
    // The events whose run stamps this program wrote since then; a reload
    // keeps them.
    const std::vector<EventId>& RunStamped() const { return stamped_; }

    // ---- The user's edits ---------------------------------------------------

    // One event as the user changes it (an editor's OK, the Enable toggle, a
    // name or kind typed in the list, a Clear or a Paste). The change is noted
    // when the edit is made, before anything is written through it.
    class EventEdit {
    public:
        EventRecord& operator*() const { return record_; }
        EventRecord* operator->() const { return &record_; }
        FieldText& operator[](std::size_t field) const { return record_[field]; }

    private:
        friend class EventStore;
        explicit EventEdit(EventRecord& record) : record_(record) {}
        EventRecord& record_;
    };
    EventEdit Edit(std::size_t index) {
        EventRecord& record = events_.at(index);
        NoteEdited();
        return EventEdit(record);
    }

    // The user changes the table's shape or many events at once (Add, Remove,
    // File New). `change` gets the records and gives what the caller wants back.
    template <class Change>
    decltype(auto) EditShape(Change&& change) {
        NoteEdited();
        return change(events_);
    }

    // ---- Loads --------------------------------------------------------------

    // Another table in place of this one (a load, a reload, a blank table, a
    // reload given up): the edited flag and the stamps stay as they are, for
    // the caller says whether they still hold. Gives the table it replaced.
    EventList Replace(EventList records) {
        events_.swap(records);
        ++changes_;
        return records;
    }
    // A load brings its events to the current encodings; not the user's edit.
    template <class Normalise>
    void NormalizeEach(Normalise&& normalise) {
        for (EventRecord& record : events_) normalise(record);
        ++changes_;
    }
    // The records of a load are other events than anything held for the
    // table before: each gets a new identity, so nothing held resolves to it.
    void GiveNewIdentities() {
        for (EventRecord& record : events_) record.id = NewEventId();
        ++changes_;
    }
    // The table is the file's now (a load, a save, a reload the user allowed).
    void ForgetEdits() { edited_ = false; }
    void ForgetRunStamps() { stamped_.clear(); }
    // The stamps a reload given up had carried.
    void RestoreRunStamps(std::vector<EventId> stamped) { stamped_ = std::move(stamped); }

    // ---- Run stamps -----------------------------------------------------------

    // This program writes the event's last run or its watched file's state:
    // no edit of the user's, and no change of what the scan plans from. `write`
    // gets the record and says whether it wrote a stamp.
    template <class Write>
    bool Stamp(std::size_t index, Write&& write) {
        EventRecord& record = events_.at(index);
        if (!write(record)) return false;
        NoteStamp(record);
        return true;
    }
    // Stamps read from the stamp record: `write` gets the records and gives
    // the indices it stamped.
    template <class Write>
    std::vector<int> StampEach(Write&& write) {
        std::vector<int> places = write(events_);
        for (int place : places)
            if (Holds(place)) NoteStamp(events_[std::size_t(place)]);
        return places;
    }

    // ---- Writes that change nothing an event says ------------------------------

    // The identity of the event at index, given one now when it has none;
    // kNoEventId when the index names no event.
    EventId IdentityOf(int index) {
        if (!Holds(index)) return kNoEventId;
        EventRecord& record = events_[std::size_t(index)];
        if (record.id == kNoEventId) record.id = NewEventId();
        return record.id;
    }
    // A field put into another stored form of the same value (a plain
    // password protected before it is written out). `rewrite` says whether
    // it could.
    template <class Rewrite>
    bool RewriteStoredForm(std::size_t index, Rewrite&& rewrite) {
        return rewrite(events_.at(index));
    }

private:
    void NoteEdited() {
        edited_ = true;
        ++changes_;
    }
    void NoteStamp(EventRecord& record) {
        if (record.id == kNoEventId) record.id = NewEventId();
        if (std::find(stamped_.begin(), stamped_.end(), record.id) == stamped_.end()) stamped_.push_back(record.id);
    }

    EventList events_;
    std::uint64_t changes_ = 0;
    bool edited_ = false;
    std::vector<EventId> stamped_;
};

}  // namespace tavrix
