#include "history/history_table.h"

#include "history/history_row_stream.h"

HistoryTable readHistoryTable(HistoryReader& reader, const HistoryQuery& query) {
    HistoryTable table;
    HistoryRowStream::Opening opening = HistoryRowStream::open(reader, query);
    if (!opening.stream) {
        table.fault = std::move(opening.fault);
        return table;
    }
    HistoryRowStream& stream = *opening.stream;
    table.columns = stream.columns();
    HistoryRowStream::Row row;
    while (stream.next(row))
        table.rows.push_back({row.time, *row.device, row.minute, std::move(row.values)});
    if (!stream.fault().empty()) {
        table = HistoryTable{};
        table.fault = stream.fault();
    }
    return table;
}
