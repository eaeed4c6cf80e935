// One agent home: where it is, how it was found, what it holds and which of its areas are read.
import { Clock, Radar } from "lucide-react";
import type { ReactNode } from "react";
import {
  RelativeTime,
  Callout,
  Card,
  Checkbox,
  Tag,
  joinClasses,
  type TagTone,
} from "../../../components";
import { formatBytes, formatDateTime, formatNumber } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import type { SourceRoot } from "../../../ipc/types";
import {
  AreaTable,
  isAgentSelected,
  withAgent,
  withArea,
  type ScanSelection,
} from "../../../shared/scanSetup/parts";
import { formatText, originText, readabilityText, type Text } from "../model";

const STATUS_TONES: Record<SourceRoot["status"], TagTone> = {
  supported: "success",
  not_found: "neutral",
  unreadable: "danger",
};

function Fact({ label, wide, children }: { label: string; wide?: string; children: ReactNode }) {
  return (
    <div className={joinClasses("min-w-0", wide)}>
      <dt className="text-[11px] font-semibold tracking-wide text-fg-subtle uppercase">{label}</dt>
      <dd className="mt-0.5 text-sm text-fg">{children}</dd>
    </div>
  );
}

export interface AgentCardProps {
  source: SourceRoot;
  selection: ScanSelection;
  onSelection: (selection: ScanSelection) => void;
  scanRunning: boolean;
}

export function AgentCard({ source, selection, onSelection, scanRunning }: AgentCardProps) {
  const t = useTranslate();
  const lang = useLang();
  const say = ({ key, params }: Text) => t(key, params);
  const agentName = t(`agent.${source.agent}`);
  const supported = source.status === "supported";
  const selected = isAgentSelected(selection, source.agent);
  const origin = say(originText(source.root_origin));
  const dash = "—";
  const format = formatText(source);

  return (
    <Card aria-label={agentName}>
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="flex min-w-0 items-start gap-3">
          <Radar
            size={20}
            aria-hidden="true"
            className={joinClasses("mt-0.5 shrink-0", supported ? "text-accent" : "text-fg-subtle")}
          />
          <div className="min-w-0">
            <h2 className="flex flex-wrap items-center gap-2 text-base font-semibold text-fg">
              {agentName}
              <Tag tone={STATUS_TONES[source.status]}>{t(`sources.status.${source.status}`)}</Tag>
              {source.root_origin === "demo" && <Tag tone="warn">{t("demo.badge")}</Tag>}
            </h2>
            <p className="mt-0.5 text-xs text-fg-muted">
              {supported && !selected ? t("sources.agentExcluded") : origin}
            </p>
          </div>
        </div>
        {supported && (
          <Checkbox
            checked={selected}
            label={t("sources.includeAgent", { agent: agentName })}
            onChange={(on) => {
              onSelection(withAgent(selection, source.agent, on));
            }}
          />
        )}
      </div>

      <dl className="mt-4 grid grid-cols-2 gap-x-6 gap-y-3 lg:grid-cols-4">
        <Fact label={t("sources.field.root")} wide="col-span-2">
          <span className="qvn-mono break-all">{source.root}</span>
        </Fact>
        <Fact label={t("sources.field.origin")}>{origin}</Fact>
        <Fact label={t("sources.field.format")}>{format === null ? dash : say(format)}</Fact>
        <Fact label={t("sources.field.files")}>{formatNumber(source.files, lang)}</Fact>
        <Fact label={t("sources.field.sessions")}>{formatNumber(source.sessions, lang)}</Fact>
        <Fact label={t("sources.field.size")}>{formatBytes(source.bytes)}</Fact>
        <Fact label={t("sources.field.lastChange")}>
          {source.last_modified ? (
            <span
              className="inline-flex items-center gap-1"
              title={formatDateTime(source.last_modified, lang)}
            >
              <Clock size={13} aria-hidden="true" className="text-fg-subtle" />
              <RelativeTime time={source.last_modified} lang={lang} />
            </span>
          ) : (
            dash
          )}
        </Fact>
        <Fact label={t("sources.field.readability")} wide="col-span-2 lg:col-span-4">
          {say(readabilityText(source))}
        </Fact>
      </dl>

      {source.status === "not_found" && (
        <Callout className="mt-4">{t("sources.notFoundBody")}</Callout>
      )}
      {source.status === "unreadable" && (
        <Callout tone="danger" className="mt-4">
          {t("sources.unreadableBody")}
        </Callout>
      )}

      {supported && (
        <section className={joinClasses("mt-5 transition-opacity", !selected && "opacity-55")}>
          <h3 className="mb-2 text-xs font-semibold tracking-wide text-fg-subtle uppercase">
            {t("sources.areas.title")}
          </h3>
          <AreaTable
            source={source}
            selection={selection}
            disabled={!selected || scanRunning}
            onToggle={(id, on) => {
              onSelection(withArea(selection, id, on));
            }}
          />
        </section>
      )}
    </Card>
  );
}
