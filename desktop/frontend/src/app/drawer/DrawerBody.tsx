// The drawer's content for one loaded finding: eight sections, from what was found to its status.
import {
  Activity,
  CircleHelp,
  ClipboardCheck,
  Crosshair,
  FileSearch,
  Filter,
  Gauge,
  MapPin,
  TriangleAlert,
} from "lucide-react";
import { useState } from "react";
import {
  Button,
  Callout,
  CodeValue,
  CopyButton,
  RiskMeter,
  SEVERITY_COLORS,
  SeverityBadge,
  Tag,
  joinClasses,
  visibleText,
} from "../../components";
import { categoryLabel, formatDateTime, formatNumber } from "../../i18n/format";
import { useLang, useTranslate } from "../../i18n/hooks";
import type { Finding, FindingDetail } from "../../ipc/types";
import { appStore } from "../../store/store";
import { ChecklistPanel } from "./ChecklistPanel";
import { OccurrenceCard } from "./OccurrenceCard";
import { Field, FieldGrid, Section } from "./Section";
import { StatusPanel, type StatusControl } from "./StatusPanel";
import { OCCURRENCE_PAGE, OCCURRENCE_STEP, deltaText, occurrenceStats } from "./model";

const DELTA_TONES = {
  high: "text-high",
  success: "text-success",
  muted: "text-fg-subtle",
} as const;

export interface DrawerBodyProps {
  detail: FindingDetail;
  finding: Finding;
  onReload: () => void;
}

/** Kept while one id stays selected (its listed count with it); recreated for another id. */
export function DrawerBody({ detail, finding, onReload }: DrawerBodyProps) {
  const t = useTranslate();
  const lang = useLang();
  const [listed, setListed] = useState(OCCURRENCE_PAGE);
  // The status button last saved with, which a rebuilt status panel gives the focus to.
  const [statusFocus, setStatusFocus] = useState<StatusControl | null>(null);
  const { rule, advice, occurrences } = detail;
  const stats = occurrenceStats(occurrences);
  const remaining = occurrences.length - listed;
  const dutch = lang === "nl";

  return (
    <div>
      <Section icon={Crosshair} title={t("findings.drawer.what")}>
        <div className="rounded-xl border border-line bg-surface-2/40 p-3">
          <p className="text-[11px] text-fg-subtle">{t("findings.drawer.maskedValue")}</p>
          <CodeValue value={finding.masked} className="mt-1 block text-[14px] break-all" />
          <p className="mt-2 text-[11px] text-fg-subtle">{t("findings.drawer.maskedNote")}</p>
        </div>
        <div className="mt-4">
          <FieldGrid>
            <Field label={t("findings.drawer.secretType")}>{visibleText(finding.rule_name)}</Field>
            <Field label={t("findings.filters.category")}>
              {categoryLabel(lang, finding.category)}
            </Field>
            <Field label={t("findings.drawer.length")}>
              {t("findings.drawer.lengthChars", { n: finding.secret_len })}
            </Field>
            <Field label={t("findings.col.exposure")}>{t(`exposure.${finding.exposure}`)}</Field>
            <Field label={t("findings.drawer.kind")}>
              {t(finding.privacy ? "findings.drawer.kindPrivacy" : "findings.drawer.kindSecret")}
            </Field>
            <Field label={t("findings.drawer.fingerprint")}>
              {/* Whole, as an exception by fingerprint asks for it. */}
              <span className="flex items-center gap-1">
                <span
                  className="qvn-mono whitespace-nowrap"
                  title={t("findings.drawer.fingerprintHint")}
                >
                  {finding.fingerprint}
                </span>
                <CopyButton
                  text={finding.fingerprint}
                  label={t("findings.drawer.copyFingerprint")}
                />
              </span>
            </Field>
          </FieldGrid>
        </div>
      </Section>

      <Section icon={CircleHelp} title={t("findings.drawer.why")}>
        <p className="text-sm text-fg">
          {rule?.description ? visibleText(rule.description) : t("findings.drawer.noRuleInfo")}
        </p>
        <div className="mt-4">
          <FieldGrid>
            <Field label={t("findings.drawer.ruleId")}>
              <span className="qvn-mono">{finding.rule_id}</span>
            </Field>
            <Field label={t("findings.drawer.ruleOrigin")}>
              {rule?.origin ? rule.origin : t("misc.unknown")}
            </Field>
            <Field label={t("findings.drawer.validator")}>
              {rule ? rule.validator : t("misc.none")}
            </Field>
          </FieldGrid>
        </div>
        <p className="mt-4 mb-1.5 text-[11px] text-fg-subtle">{t("findings.drawer.keywords")}</p>
        {rule && rule.keywords.length > 0 ? (
          <div className="flex flex-wrap gap-1.5">
            {rule.keywords.map((k) => (
              <Tag key={k} className="qvn-mono">
                {k}
              </Tag>
            ))}
          </div>
        ) : (
          <p className="text-sm text-fg-muted">{t("findings.drawer.noKeywords")}</p>
        )}
      </Section>

      <Section icon={Gauge} title={t("findings.drawer.howSure")}>
        <div className="flex items-center gap-3">
          <span className="text-3xl font-semibold text-fg">{finding.confidence}%</span>
          <Tag tone={finding.confidence_level === "low" ? "warn" : "accent"}>
            {t("findings.drawer.confidenceLevel", {
              level: t(`confidence.${finding.confidence_level}`),
            })}
          </Tag>
        </div>
        <div className="mt-2 h-1.5 overflow-hidden rounded-full bg-surface-3" aria-hidden="true">
          <div
            className="h-full rounded-full bg-accent"
            style={{ width: `${Math.min(100, Math.max(0, finding.confidence))}%` }}
          />
        </div>
        {finding.notes !== undefined && finding.notes.length > 0 && (
          <ul className="mt-3 list-disc space-y-0.5 pl-5 text-sm text-fg-muted">
            {finding.notes.map((n, i) => (
              <li key={i}>{n}</li>
            ))}
          </ul>
        )}
        <p className="mt-3 text-[11px] text-fg-subtle">{t("findings.drawer.confidenceNote")}</p>
      </Section>

      <Section icon={TriangleAlert} title={t("findings.drawer.impact")}>
        <div className="flex flex-wrap items-center gap-4 text-sm">
          <SeverityBadge severity={finding.severity} />
          <span className="flex items-center gap-2 text-fg-muted">
            {t("findings.drawer.riskScore")}
            <RiskMeter score={finding.risk.score} level={finding.risk.level} />
          </span>
          <span className="text-fg-muted">
            {t("findings.drawer.riskLevel")}{" "}
            <span className="font-semibold" style={{ color: SEVERITY_COLORS[finding.risk.level] }}>
              {t(`severity.${finding.risk.level}`)}
            </span>
          </span>
        </div>
        {finding.risk.factors.length > 0 ? (
          <table className="mt-4 w-full text-sm">
            <caption className="mb-1.5 text-left text-[11px] text-fg-subtle">
              {t("findings.drawer.factors")}
            </caption>
            <tbody>
              {finding.risk.factors.map((f, i) => {
                const d = deltaText(f.delta);
                return (
                  <tr key={i} className="border-t border-line">
                    <td className="py-1.5 text-fg">{f.label}</td>
                    <td
                      className={joinClasses("py-1.5 text-right tabular-nums", DELTA_TONES[d.tone])}
                    >
                      {d.text}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        ) : (
          <p className="mt-3 text-sm text-fg-muted">{t("findings.drawer.noFactors")}</p>
        )}
      </Section>

      <Section icon={Activity} title={t("findings.drawer.howOften")}>
        <FieldGrid>
          <Field label={t("findings.col.occurrences")}>
            {formatNumber(stats.occurrences, lang)}
          </Field>
          <Field label={t("findings.drawer.sessions")}>{formatNumber(stats.sessions, lang)}</Field>
          <Field label={t("findings.drawer.projects")}>{formatNumber(stats.projects, lang)}</Field>
          <Field label={t("findings.drawer.agents")}>
            {stats.agents.map((a) => t(`agent.${a}`)).join(", ")}
          </Field>
          <Field label={t("findings.col.firstSeen")}>
            {formatDateTime(detail.firstSeen, lang)}
          </Field>
          <Field label={t("findings.col.lastSeen")}>{formatDateTime(detail.lastSeen, lang)}</Field>
        </FieldGrid>
      </Section>

      <Section
        icon={MapPin}
        title={t("findings.drawer.where")}
        action={
          <button
            type="button"
            className="inline-flex items-center gap-1 text-xs font-medium text-accent hover:underline"
            onClick={() => {
              const store = appStore.getState();
              store.goFindings({ fingerprint: finding.fingerprint });
              store.openFinding(null);
            }}
          >
            <Filter size={12} aria-hidden="true" />
            {t("findings.drawer.showInExplorer")}
          </button>
        }
      >
        <ul className="space-y-2">
          {occurrences.slice(0, listed).map((o) => (
            <OccurrenceCard key={o.id} finding={o} selected={o.id === finding.id} />
          ))}
        </ul>
        {remaining > 0 && (
          <Button
            size="sm"
            variant="ghost"
            className="mt-2"
            onClick={() => {
              setListed((n) => n + OCCURRENCE_STEP);
            }}
          >
            {t("findings.drawer.showMore", { n: formatNumber(remaining, lang) })}
          </Button>
        )}
        <p className="mt-3 text-[11px] text-fg-subtle">{t("findings.drawer.readOnly")}</p>
      </Section>

      <Section icon={ClipboardCheck} title={t("findings.drawer.whatToDo")}>
        <p className="text-sm font-semibold text-fg">
          {visibleText(dutch ? advice.title_nl : advice.title_en)}
        </p>
        <Callout tone="warn" className="mt-3">
          {t("findings.drawer.revokeWarning")}
        </Callout>
        <ChecklistPanel
          fingerprint={finding.fingerprint}
          adviceKey={advice.key}
          steps={dutch ? advice.steps_nl : advice.steps_en}
          always={dutch ? detail.alwaysNl : detail.alwaysEn}
        />
      </Section>

      <Section icon={FileSearch} title={t("findings.drawer.status")}>
        <StatusPanel
          key={`${finding.fingerprint} ${detail.status?.updated_at ?? ""}`}
          fingerprint={finding.fingerprint}
          stored={detail.status}
          focusOn={statusFocus}
          onSaved={(control) => {
            setStatusFocus(control);
            onReload();
          }}
        />
      </Section>
    </div>
  );
}
