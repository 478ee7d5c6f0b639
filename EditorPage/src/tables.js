// Table edits of the table menu: rows and columns added, deleted, moved and
// aligned. The table is read into cells and written back in one change, its
// cells padded with one blank on each side.
import { tableCellAt } from "./blocks.js";

function splitCells(line) {
  let text = line.trim();
  if (text.startsWith("|")) text = text.slice(1);
  if (text.endsWith("|") && !text.endsWith("\\|")) text = text.slice(0, -1);
  const cells = [];
  let current = "";
  for (let i = 0; i < text.length; i++) {
    if (text[i] === "\\" && i + 1 < text.length) {
      current += text[i] + text[i + 1];
      i++;
    } else if (text[i] === "|") {
      cells.push(current.trim());
      current = "";
    } else {
      current += text[i];
    }
  }
  cells.push(current.trim());
  return cells;
}

function alignmentOf(spec) {
  const s = spec.trim();
  if (s.startsWith(":") && s.endsWith(":") && s.length > 1) return "center";
  if (s.endsWith(":")) return "right";
  if (s.startsWith(":")) return "left";
  return undefined;
}

const delimiterOf = { left: ":---", center: ":---:", right: "---:" };

function readTable(state, pos) {
  const cell = tableCellAt(state, pos);
  if (!cell) return null;
  const lines = state.sliceDoc(cell.from, cell.to).split("\n");
  const columns = cell.columns;
  const fit = (cells) => Array.from({ length: columns }, (_, i) => cells[i] ?? "");
  const rows = [lines[0], ...lines.slice(2)].map((line) => fit(splitCells(line)));
  const aligns = fit(splitCells(lines[1] ?? "")).map(alignmentOf);
  return { from: cell.from, to: cell.to, rows, aligns, row: cell.row, column: cell.column };
}

function writeTable(table) {
  const line = (cells) => "| " + cells.join(" | ") + " |";
  const delimiter = "| " + table.aligns.map((a) => delimiterOf[a] ?? "---").join(" | ") + " |";
  return [line(table.rows[0]), delimiter, ...table.rows.slice(1).map(line)].join("\n");
}

const swap = (list, a, b) => {
  [list[a], list[b]] = [list[b], list[a]];
};

const edits = {
  tableAddRow(table, args) {
    const at = args.position === "before" && table.row > 0 ? table.row : table.row + 1;
    table.rows.splice(at, 0, table.rows[0].map(() => ""));
    return true;
  },
  tableAddColumn(table, args) {
    const at = args.position === "before" ? table.column : table.column + 1;
    for (const row of table.rows) row.splice(at, 0, "");
    table.aligns.splice(at, 0, undefined);
    return true;
  },
  tableDeleteRow(table) {
    if (table.row === 0) return false;
    table.rows.splice(table.row, 1);
    return true;
  },
  tableDeleteColumn(table) {
    if (table.rows[0].length < 2) return false;
    for (const row of table.rows) row.splice(table.column, 1);
    table.aligns.splice(table.column, 1);
    return true;
  },
  tableMoveRow(table, args) {
    const to = args.direction === "up" ? table.row - 1 : args.direction === "down" ? table.row + 1 : -1;
    if (table.row < 1 || to < 1 || to >= table.rows.length) return false;
    swap(table.rows, table.row, to);
    return true;
  },
  tableMoveColumn(table, args) {
    const to = args.direction === "left" ? table.column - 1 : args.direction === "right" ? table.column + 1 : -1;
    if (to < 0 || to >= table.rows[0].length) return false;
    for (const row of table.rows) swap(row, table.column, to);
    swap(table.aligns, table.column, to);
    return true;
  },
  tableAlignColumn(table, args) {
    if (!["left", "center", "right"].includes(args.alignment)) return false;
    table.aligns[table.column] = args.alignment;
    return true;
  },
};

export const tableCommandNames = Object.keys(edits);

// Runs one table command on the table at `pos`; false when there is none or
// the command does not apply there.
export function runTableCommand(view, name, pos, args) {
  const table = readTable(view.state, pos);
  if (!table || !edits[name](table, args ?? {})) return false;
  const insert = writeTable(table);
  view.dispatch({ changes: { from: table.from, to: table.to, insert }, userEvent: "input.table" });
  return true;
}
