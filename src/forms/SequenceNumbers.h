#pragma once
// The sequence numbers of the documents a process issues (Fecha picks the period of
// per-period counters), as the process form offers them to its descendants. Read: the
// counter's current number, 0 when the document is not numbered on line, -1 no such
// document or an error, -2 the counter reached its maximum, -3 no counter for the period.
// Advance: 1 when a counter really advanced or the document is not numbered on line, 0
// otherwise. Take hands out the current number and advances the counter in one step on the
// server, so that two users never get the same number; it answers the number or Read's
// codes (-4 an unknown period kind).

#include <QtGlobal>

class SClientDataSet;
class SDCOMConnection;

class SequenceNumbers {
public:
    // scratch: a dataset of the connection that the reading may close and reopen at will.
    SequenceNumbers(SClientDataSet& scratch, SDCOMConnection& connection) : scratch_(scratch), connection_(connection) {}

    qint32 read(qint16 empresa, qint16 documento, double fecha);
    qint32 advance(qint16 empresa, qint16 documento, double fecha);
    qint32 take(qint16 empresa, qint16 documento, double fecha);

private:
    SClientDataSet& scratch_;
    SDCOMConnection& connection_;
};
