// The steps that look at this computer's agent history, choose what may be read and how.
import { CircleCheck, CircleSlash, RefreshCw } from "lucide-react";
import { useId } from "react";
import {
  RelativeTime,
  Button,
  Callout,
  Checkbox,
  Select,
  Skeleton,
  Tag,
  joinClasses,
  type TagTone,
} from "../../../components";
import { categoryLabel, formatBytes, formatNumber } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import type { ScanMode, SourceRoot } from "../../../ipc/types";
import { cpuCount, threadChoices } from "../../../shared/scanSetup/parse";
import {
  AreaTable,
  ScanModePicker,
  isAgentSelected,
  withAgent,
  withArea,
  type SelectionTotals,
} from "../../../shared/scanSetup/parts";
import type { ScanSetup } from "../../../shared/scanSetup/useScanSetup";
import { ONBOARDING_CATEGORIES, toggleCategory } from "../model";
import { Panel, StepHeading } from "./StepHeading";

const STATUS_TONES: Record<SourceRoot["status"], TagTone> = {
  supported: "success",
  unreadable: "danger",
  not_found: "neutral",
};

function Figure({ value, label }: { value: string; label: string }) {
  return (
    <div>
      <p className="text-2xl font-semibold text-fg tabular-nums">{value}</p>
      <p className="text-xs text-fg-muted">{label}</p>
    </div>
  );
}

export function DiscoveryStep({ setup }: { setup: ScanSetup }) {
  const t = useTranslate();
  const lang = useLang();
  const { sources, loading, error } = setup;
  const supported = (sources ?? []).filter((s) => s.status === "supported");
  return (
    <div>
      <StepHeading
        eyebrow={t("onboarding.discovery.eyebrow")}
        title={t("onboarding.discovery.title")}
        lead={t("onboarding.discovery.lead")}
      />
      {error !== null && (
        <Callout tone="danger" className="mb-4">
          {t("onboarding.discovery.failed", { error })}
        </Callout>
      )}
      {sources !== null ? (
        <div className="flex flex-col gap-3">
          <div aria-live="polite">
            {supported.length > 0 ? (
              <Callout tone="success">
                {t("onboarding.discovery.foundSome", {
                  n: supported.length,
                  files: supported.reduce((n, s) => n + s.files, 0),
                  size: formatBytes(supported.reduce((n, s) => n + s.bytes, 0)),
                })}
              </Callout>
            ) : (
              <Callout tone="warn">
                {t("onboarding.discovery.foundNone")} {t("onboarding.discovery.noneHint")}
              </Callout>
            )}
          </div>
          <div className="ob-stagger flex flex-col gap-3">
            {sources.map((s) => {
              const ok = s.status === "supported";
              const Icon = ok ? CircleCheck : CircleSlash;
              return (
                <Panel key={`${s.agent}:${s.root}`}>
                  <div className="flex flex-wrap items-center gap-2">
                    <Icon
                      size={18}
                      aria-hidden="true"
                      className={ok ? "text-success" : "text-fg-subtle"}
                    />
                    <span className="font-semibold text-fg">{t(`agent.${s.agent}`)}</span>
                    <Tag tone={STATUS_TONES[s.status]}>{t(`sources.status.${s.status}`)}</Tag>
                    {s.root_origin === "demo" && <Tag tone="warn">{t("demo.badge")}</Tag>}
                  </div>
                  <p className="qvn-mono mt-1 text-xs break-all text-fg-muted">{s.root}</p>
                  {ok ? (
                    <>
                      {s.last_modified && (
                        <p className="mt-1 text-xs text-fg-subtle">
                          <RelativeTime
                            time={s.last_modified}
                            lang={lang}
                            template={(when) => t("onboarding.discovery.lastChange", { when })}
                          />
                        </p>
                      )}
                      <div className="mt-3 grid grid-cols-3 gap-4">
                        <Figure
                          value={formatNumber(s.files, lang)}
                          label={t("onboarding.discovery.files", { n: s.files })}
                        />
                        <Figure
                          value={formatNumber(s.sessions, lang)}
                          label={t("onboarding.discovery.sessions", { n: s.sessions })}
                        />
                        <Figure
                          value={formatBytes(s.bytes)}
                          label={t("onboarding.discovery.size")}
                        />
                      </div>
                    </>
                  ) : (
                    <p className="mt-1 text-sm text-fg-muted">
                      {t(
                        s.status === "unreadable"
                          ? "onboarding.discovery.unreadable"
                          : "onboarding.discovery.notFound",
                      )}
                    </p>
                  )}
                </Panel>
              );
            })}
          </div>
        </div>
      ) : (
        loading && (
          <div role="status" className="flex flex-col gap-3">
            <span className="sr-only">{t("onboarding.discovery.searching")}</span>
            <Skeleton className="h-32 rounded-2xl" />
            <Skeleton className="h-32 rounded-2xl" />
          </div>
        )
      )}
      <div className="mt-5 flex flex-wrap items-center justify-between gap-3">
        <p className="text-xs text-fg-subtle">{t("onboarding.discovery.credentialNote")}</p>
        <Button size="sm" icon={RefreshCw} loading={loading} onClick={() => void setup.reload()}>
          {t("onboarding.discovery.retry")}
        </Button>
      </div>
    </div>
  );
}

export function SelectionStep({ setup, totals }: { setup: ScanSetup; totals: SelectionTotals }) {
  const t = useTranslate();
  const { selection, setSelection } = setup;
  return (
    <div>
      <StepHeading
        eyebrow={t("onboarding.selection.eyebrow")}
        title={t("onboarding.selection.title")}
        lead={t("onboarding.selection.lead")}
      />
      <div className="flex flex-col gap-3">
        {(setup.sources ?? []).map((s) => {
          const name = t(`agent.${s.agent}`);
          if (s.status !== "supported") {
            return (
              <Panel
                key={`${s.agent}:${s.root}`}
                className="flex items-center justify-between gap-3"
              >
                <span className="text-fg-muted">{name}</span>
                <Tag>{t("onboarding.selection.unavailable")}</Tag>
              </Panel>
            );
          }
          const on = isAgentSelected(selection, s.agent);
          return (
            <Panel key={`${s.agent}:${s.root}`}>
              <Checkbox
                checked={on}
                label={
                  <span className="font-semibold">
                    {t("onboarding.selection.agentToggle", { agent: name })}
                  </span>
                }
                onChange={(checked) => {
                  setSelection(withAgent(selection, s.agent, checked));
                }}
              />
              <div className={joinClasses("mt-3 transition-opacity", !on && "opacity-50")}>
                <AreaTable
                  source={s}
                  selection={selection}
                  compact
                  disabled={!on}
                  onToggle={(id, checked) => {
                    setSelection(withArea(selection, id, checked));
                  }}
                />
              </div>
            </Panel>
          );
        })}
      </div>
      <p aria-live="polite" className="mt-4 text-sm text-fg-muted">
        {totals.areas > 0
          ? t("onboarding.selection.summary", {
              areas: totals.areas,
              files: totals.files,
              size: formatBytes(totals.bytes),
            })
          : t("onboarding.selection.nothing")}
      </p>
    </div>
  );
}

export function PreferencesStep({
  mode,
  onMode,
  categories,
  onCategories,
  setup,
}: {
  mode: ScanMode;
  onMode: (mode: ScanMode) => void;
  categories: readonly string[];
  onCategories: (categories: string[]) => void;
  setup: ScanSetup;
}) {
  const t = useTranslate();
  const lang = useLang();
  const all = categories.length === ONBOARDING_CATEGORIES.length;
  const heading = "mb-2 text-sm font-semibold text-fg";
  const threadsLabel = useId();
  return (
    <div>
      <StepHeading
        eyebrow={t("onboarding.preferences.eyebrow")}
        title={t("onboarding.preferences.title")}
        lead={t("onboarding.preferences.lead")}
      />
      <div className="flex flex-col gap-4">
        <Panel>
          <h2 className={heading}>{t("onboarding.preferences.mode")}</h2>
          <ScanModePicker value={mode} onChange={onMode} columns={2} />
        </Panel>
        <Panel>
          <fieldset>
            <div className="mb-1 flex items-center justify-between gap-3">
              <legend className="text-sm font-semibold text-fg">
                {t("onboarding.preferences.categories")}
              </legend>
              <Button
                variant="ghost"
                size="sm"
                disabled={all}
                onClick={() => {
                  onCategories([...ONBOARDING_CATEGORIES]);
                }}
              >
                {t("onboarding.preferences.allCategories")}
              </Button>
            </div>
            <p className="mb-3 text-xs text-fg-muted">
              {t("onboarding.preferences.categoriesHint")}
            </p>
            <div className="grid grid-cols-2 gap-2 md:grid-cols-3">
              {ONBOARDING_CATEGORIES.map((c) => (
                <Checkbox
                  key={c}
                  checked={categories.includes(c)}
                  label={categoryLabel(lang, c)}
                  onChange={(on) => {
                    onCategories(toggleCategory(categories, c, on));
                  }}
                />
              ))}
            </div>
            {categories.length === 0 && (
              <p className="mt-3 text-xs text-medium">{t("onboarding.preferences.noCategories")}</p>
            )}
          </fieldset>
        </Panel>
        <Panel>
          <div>
            <span id={threadsLabel} className={joinClasses(heading, "block")}>
              {t("onboarding.preferences.threads")}
            </span>
            <span className="mt-1 mb-2 block text-xs text-fg-muted">
              {t("onboarding.preferences.threadsHint")}
            </span>
            <Select
              labelledBy={threadsLabel}
              value={String(setup.threads)}
              onChange={(v) => {
                setup.setThreads(Number(v));
              }}
              options={threadChoices(cpuCount(), setup.threads).map((n) => ({
                value: String(n),
                label:
                  n === 0
                    ? t("onboarding.preferences.threadsAuto")
                    : t("onboarding.preferences.threadsN", { n }),
              }))}
              className="w-64 max-w-full"
            />
          </div>
        </Panel>
      </div>
    </div>
  );
}
