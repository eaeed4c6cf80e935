// The five export cards: each asks for a file in the save dialog and writes the report there.
import {
  Braces,
  Check,
  Download,
  FileCode,
  FileText,
  Printer,
  Table,
  type LucideIcon,
} from "lucide-react";
import { useState } from "react";
import { Button, Tag, visibleText } from "../../../components";
import { useTranslate } from "../../../i18n/hooks";
import { backend, errorText } from "../../../ipc/client";
import { appStore } from "../../../store/store";
import { defaultReportName, EXPORT_KINDS, type ExportKind, type ExportKindInfo } from "../model";

const ICONS: Record<ExportKind, LucideIcon> = {
  html: FileText,
  pdf: Printer,
  json: Braces,
  csv: Table,
  sarif: FileCode,
};

interface ExportCardProps {
  info: ExportKindInfo;
  exporting: ExportKind | null;
  onExport: (info: ExportKindInfo) => void;
}

function ExportCard({ info, exporting, onExport }: ExportCardProps) {
  const t = useTranslate();
  const Icon = ICONS[info.kind];
  const name = t(`reports.format.${info.kind}.name`);
  const button = t("reports.export.button");
  const points = [
    t(`reports.format.${info.kind}.p1`),
    t(`reports.format.${info.kind}.p2`),
    t(`reports.format.${info.kind}.p3`),
  ];
  return (
    <div className="qvn-card flex flex-col p-5">
      <div className="flex items-start gap-3">
        <span className="flex size-10 shrink-0 items-center justify-center rounded-xl border border-line bg-surface-2 text-accent">
          <Icon size={20} aria-hidden="true" />
        </span>
        <div className="min-w-0">
          <h3 className="text-sm font-semibold text-fg">{name}</h3>
          <Tag className="qvn-mono mt-1">{t(`reports.format.${info.kind}.tag`)}</Tag>
        </div>
      </div>
      <p className="mt-3 text-sm text-fg-muted">{t(`reports.format.${info.kind}.body`)}</p>
      <p className="mt-4 text-[11px] font-medium tracking-wider text-fg-subtle uppercase">
        {t("reports.export.contains")}
      </p>
      <ul className="mt-2 flex flex-1 flex-col gap-1.5">
        {points.map((point) => (
          <li key={point} className="flex items-start gap-2 text-xs text-fg-muted">
            <Check size={14} className="mt-px shrink-0 text-success" aria-hidden="true" />
            <span>{point}</span>
          </li>
        ))}
      </ul>
      <Button
        className="mt-5 self-start"
        variant={info.kind === "html" ? "primary" : "secondary"}
        icon={Download}
        loading={exporting === info.kind}
        disabled={exporting !== null}
        aria-label={`${button} ${name}`}
        onClick={() => {
          onExport(info);
        }}
      >
        {button}
      </Button>
    </div>
  );
}

export function ExportSection() {
  const t = useTranslate();
  const [exporting, setExporting] = useState<ExportKind | null>(null);
  const [lastExport, setLastExport] = useState<string | null>(null);

  const exportReport = async (info: ExportKindInfo) => {
    setExporting(info.kind);
    const toast = (text: string, kind: "success" | "error") => {
      appStore.getState().toast(text, kind);
    };
    try {
      const path = await backend.pickSavePath(defaultReportName(info, new Date()), info.extension);
      if (path !== null) {
        const written = await backend.exportReport(info.format, path);
        setLastExport(written);
        toast(t("reports.export.done", { path: written }), "success");
      }
    } catch (e) {
      toast(t("reports.export.failed", { error: errorText(e) }), "error");
    }
    setExporting(null);
  };

  return (
    <section aria-labelledby="reports-export-title" className="flex flex-col gap-4">
      <h2 id="reports-export-title" className="text-sm font-semibold text-fg">
        {t("reports.export.title")}
      </h2>
      <div className="grid gap-4 md:grid-cols-2 2xl:grid-cols-3">
        {EXPORT_KINDS.map((info) => (
          <ExportCard
            key={info.kind}
            info={info}
            exporting={exporting}
            onExport={(i) => void exportReport(i)}
          />
        ))}
      </div>
      {lastExport !== null && (
        <p role="status" className="text-sm text-fg-muted">
          {t("reports.export.last")}:{" "}
          <span className="qvn-mono break-all text-fg">{visibleText(lastExport)}</span>
        </p>
      )}
    </section>
  );
}
