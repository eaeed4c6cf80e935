// The areas of one agent home: whether each is ticked, what kind it is and what it holds.
import { translateKey } from "../../i18n/translate";
import { RelativeTime, Tag, joinClasses, type TagTone } from "../../components";
import { TableScroll } from "../../components/TableScroll";
import { useLang, useTranslate } from "../../i18n/hooks";
import { formatBytes, formatNumber } from "../../i18n/format";
import type { SourceArea, SourceRoot } from "../../ipc/types";
import { areaKind, isAreaSelected, type AreaKind, type ScanSelection } from "./selection";

const KIND_TONES: Record<AreaKind, TagTone> = { default: "accent", optin: "warn", deep: "sky" };

/** The dictionary's label and description of an area, else the ones discovery reported. */
export function areaTexts(lang: string, area: SourceArea): { label: string; description: string } {
  const base = `sources.area.${area.id.replaceAll(".", "_")}`;
  const own = (field: string, fallback: string) => {
    const key = `${base}.${field}`;
    const text = translateKey(lang, key);
    return text === key ? fallback : text;
  };
  return { label: own("label", area.label), description: own("description", area.description) };
}

export function KindTag({ area }: { area: SourceArea }) {
  const t = useTranslate();
  const kind = areaKind(area);
  return (
    <span title={t(`sources.kindHint.${kind}`)}>
      <Tag tone={KIND_TONES[kind]}>{t(`sources.kind.${kind}`)}</Tag>
    </span>
  );
}

function StateTags({ area }: { area: SourceArea }) {
  const t = useTranslate();
  return (
    <span className="flex flex-wrap gap-1">
      {!area.exists ? (
        <Tag>{t("sources.areas.missing")}</Tag>
      ) : area.readable ? (
        <Tag tone="success">{t("sources.areas.present")}</Tag>
      ) : (
        <Tag tone="danger">{t("sources.areas.unreadable")}</Tag>
      )}
      {area.compressed_files > 0 && (
        <Tag tone="sky">{t("sources.areas.compressed", { n: area.compressed_files })}</Tag>
      )}
      {area.skipped_links > 0 && (
        <Tag tone="warn">{t("sources.areas.skippedLinks", { n: area.skipped_links })}</Tag>
      )}
    </span>
  );
}

export interface AreaTableProps {
  source: SourceRoot;
  selection: ScanSelection;
  onToggle: (areaId: string, checked: boolean) => void;
  disabled?: boolean;
  /** Leaves out sessions, last change and state. */
  compact?: boolean;
}

export function AreaTable({
  source,
  selection,
  onToggle,
  disabled = false,
  compact = false,
}: AreaTableProps) {
  const t = useTranslate();
  const lang = useLang();
  // Narrow padding and a last change that may wrap: every column fits beside the area's text in
  // the smallest window, in both languages. A wider table scrolls, its check boxes kept in view.
  const head =
    "px-2 py-2 text-left text-[11px] font-semibold tracking-wide text-fg-subtle uppercase";
  const cell = "px-2 py-2 align-top";
  const caption = t("sources.areas.caption", { agent: t(`agent.${source.agent}`) });
  const dash = "—";
  return (
    <TableScroll label={caption}>
      <table className="qvn-sticky-first w-full min-w-[560px] border-collapse text-sm">
        <caption className="sr-only">{caption}</caption>
        <thead>
          <tr className="border-b border-line">
            <th scope="col" className={joinClasses(head, "w-14")}>
              {t("sources.areas.scan")}
            </th>
            <th scope="col" className={head}>
              {t("sources.areas.area")}
            </th>
            <th scope="col" className={head}>
              {t("sources.areas.kind")}
            </th>
            <th scope="col" className={joinClasses(head, "text-right")}>
              {t("sources.areas.files")}
            </th>
            {!compact && (
              <th scope="col" className={joinClasses(head, "text-right")}>
                {t("sources.areas.sessions")}
              </th>
            )}
            <th scope="col" className={joinClasses(head, "text-right")}>
              {t("sources.areas.size")}
            </th>
            {!compact && (
              <th scope="col" className={head}>
                {t("sources.areas.lastChange")}
              </th>
            )}
            {!compact && (
              <th scope="col" className={head}>
                {t("sources.areas.state")}
              </th>
            )}
          </tr>
        </thead>
        <tbody>
          {source.areas.map((area) => {
            const { label, description } = areaTexts(lang, area);
            const kind = areaKind(area);
            return (
              <tr
                key={area.id}
                className={joinClasses(
                  "border-b border-line last:border-0",
                  !area.exists && "text-fg-subtle",
                )}
              >
                <td className={cell}>
                  <input
                    type="checkbox"
                    className="mt-0.5 size-4 accent-[var(--qvn-accent)]"
                    checked={isAreaSelected(selection, area)}
                    disabled={disabled}
                    aria-label={t("sources.areas.include", { area: label })}
                    onChange={(e) => {
                      onToggle(area.id, e.target.checked);
                    }}
                  />
                </td>
                <td className={cell}>
                  <div
                    className={joinClasses(
                      "font-semibold",
                      area.exists ? "text-fg" : "text-fg-muted",
                    )}
                  >
                    {label}
                  </div>
                  <div className="text-xs text-fg-muted">{description}</div>
                  {kind === "deep" && (
                    <div className="mt-0.5 text-xs text-sky">{t("sources.areas.deepNote")}</div>
                  )}
                </td>
                <td className={cell}>
                  <KindTag area={area} />
                </td>
                <td className={joinClasses(cell, "text-right tabular-nums")}>
                  {area.exists ? formatNumber(area.files, lang) : dash}
                </td>
                {!compact && (
                  <td className={joinClasses(cell, "text-right tabular-nums")}>
                    {area.exists && area.sessions > 0 ? formatNumber(area.sessions, lang) : dash}
                  </td>
                )}
                <td className={joinClasses(cell, "text-right tabular-nums whitespace-nowrap")}>
                  {area.exists ? formatBytes(area.bytes) : dash}
                </td>
                {!compact && (
                  <td className={cell}>
                    {area.last_modified ? (
                      <RelativeTime time={area.last_modified} lang={lang} />
                    ) : (
                      dash
                    )}
                  </td>
                )}
                {!compact && (
                  <td className={cell}>
                    <StateTags area={area} />
                  </td>
                )}
              </tr>
            );
          })}
        </tbody>
      </table>
    </TableScroll>
  );
}
