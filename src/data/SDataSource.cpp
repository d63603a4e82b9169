/*
 * Only passes the parent on; the navigator reference starts null.
 */
#include "data/SDataSource.h"

SDataSource::SDataSource(QObject* parent)
    : platform::DataSource(parent)
{
}
