// What a redaction did: spans replaced, what a second scan of the copy still finds, whether the
// JSON Lines records still parse, the replacements by placeholder and the two files.
import { Braces, Eraser, Shield } from "lucide-react";
import { Callout, StatCard, visibleText } from "../../../components";
import { useLang, useTranslate } from "../../../i18n/hooks";
import { categoryLabel, formatNumber } from "../../../i18n/format";
import type { RedactionSummary } from "../../../ipc/types";
import { jsonlView, placeholderRows } from "../model";

export function RedactionSummaryView({ result }: { result: RedactionSummary }) {
  const t = useTranslate();
  const lang = useLang();
  const n = (v: number) => formatNumber(v, lang);
  const jsonl = jsonlView(result.valid_jsonl_records);
  const rows = placeholderRows(result.by_category);
  const clean = result.remaining_findings === 0;

  return (
    <div
      role="status"
      aria-label={t("reports.redact.result.title")}
      className="flex flex-col gap-4"
    >
      <h3 className="text-sm font-semibold text-fg">{t("reports.redact.result.title")}</h3>
      <div className="grid gap-4 md:grid-cols-3">
        <StatCard
          icon={Eraser}
          label={t("reports.redact.result.redactions")}
          value={n(result.redactions)}
        />
        <StatCard
          icon={Shield}
          tone={clean ? "var(--qvn-success)" : "var(--qvn-high)"}
          label={t("reports.redact.result.remaining")}
          value={n(result.remaining_findings)}
          hint={t("reports.redact.result.remainingHint")}
        />
        <StatCard
          icon={Braces}
          label={t("reports.redact.result.jsonl")}
          value={jsonl.kind === "none" ? "—" : `${n(jsonl.valid)} / ${n(jsonl.total)}`}
          hint={
            jsonl.kind === "none"
              ? t("reports.redact.result.jsonlNone")
              : jsonl.kind === "all"
                ? t("reports.redact.result.jsonlValue", { valid: jsonl.valid, total: jsonl.total })
                : t("reports.redact.result.jsonlHint")
          }
        />
      </div>
      {clean ? (
        <Callout tone="success">{t("reports.redact.result.verifiedClean")}</Callout>
      ) : (
        <Callout tone="danger">
          {t("reports.redact.result.verifiedDirty", { n: result.remaining_findings })}
        </Callout>
      )}
      <Callout tone="warn">{t("reports.redact.result.warning")}</Callout>

      <div>
        <h4 className="text-xs font-medium tracking-wider text-fg-subtle uppercase">
          {t("reports.redact.result.byCategory")}
        </h4>
        {rows.length === 0 ? (
          <p className="mt-2 text-sm text-fg-muted">{t("reports.redact.result.none")}</p>
        ) : (
          <ul className="mt-2 flex flex-col gap-1.5">
            {rows.map((row) => (
              <li key={row.key} className="flex items-center gap-3 text-sm">
                <span
                  className="qvn-mono w-64 max-w-[50%] shrink-0 truncate text-fg"
                  title={visibleText(row.categories.map((c) => categoryLabel(lang, c)).join(", "))}
                >
                  {row.key}
                </span>
                <span
                  className="h-2 flex-1 overflow-hidden rounded-full bg-surface-3"
                  aria-hidden="true"
                >
                  <span
                    className="block h-full rounded-full bg-accent"
                    style={{ width: `${row.width}%` }}
                  />
                </span>
                <span className="w-12 text-right tabular-nums text-fg-muted">{n(row.count)}</span>
              </li>
            ))}
          </ul>
        )}
      </div>

      <dl className="grid gap-3 text-sm md:grid-cols-2">
        <div>
          <dt className="text-xs text-fg-subtle">{t("reports.redact.result.source")}</dt>
          <dd className="qvn-mono mt-0.5 break-all text-fg">{visibleText(result.source)}</dd>
        </div>
        <div>
          <dt className="text-xs text-fg-subtle">{t("reports.redact.result.output")}</dt>
          <dd className="qvn-mono mt-0.5 break-all text-fg">{visibleText(result.output)}</dd>
        </div>
      </dl>
    </div>
  );
}
