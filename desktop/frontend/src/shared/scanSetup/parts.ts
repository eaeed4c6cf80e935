// Everything the Sources page and the first-run setup share about a scan's selection: the stored
// selection and the options built from it, and the mode picker and area table.
export {
  EMPTY_SELECTION,
  SCAN_MODES,
  areaKind,
  buildScanOptions,
  hasSkippedDeepAreas,
  isAgentSelected,
  isAreaSelected,
  parseScanSelection,
  selectionTotals,
  serializeScanSelection,
  withAgent,
  withArea,
  type AreaKind,
  type ScanSelection,
  type SelectionTotals,
} from "./selection";
export { ScanModePicker, type ScanModePickerProps } from "./ScanModePicker";
export { AreaTable, KindTag, areaTexts, type AreaTableProps } from "./AreaTable";
