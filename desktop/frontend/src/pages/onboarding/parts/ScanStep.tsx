// The first scan: its progress ring, figures, message and controls.
import { FlaskConical, Play, RotateCcw, Square } from "lucide-react";
import { Button, Callout, Logo } from "../../../components";
import { formatBytes, formatDuration, formatNumber } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import type { ScanMode, ScanOptions } from "../../../ipc/types";
import type { SelectionTotals } from "../../../shared/scanSetup/parts";
import type { ScanState } from "../../../store/store";
import { finishedSpeed, progressFraction, progressSpeed, type ScanPhase } from "../model";
import { ProgressRing } from "./ProgressRing";
import { Panel, StepHeading } from "./StepHeading";

export interface ScanStepProps {
  phase: ScanPhase;
  scan: ScanState;
  cancelling: boolean;
  demo: boolean;
  mode: ScanMode;
  totals: SelectionTotals;
  options: ScanOptions | null;
  onStart: () => void;
  onCancel: () => void;
  onResults: () => void;
}

export function ScanStep(props: ScanStepProps) {
  const { phase, scan, cancelling, demo, mode, totals, options } = props;
  const t = useTranslate();
  const lang = useLang();
  const n = (v: number) => formatNumber(v, lang);
  const finished = phase === "done" || phase === "cancelled";
  const progress = phase === "running" ? scan.progress : null;
  // A cancelled scan stopped where its last progress report left it, not at the end.
  const reached = phase === "cancelled" ? scan.progress : null;
  const result = finished ? scan.last : null;
  const value =
    phase === "running"
      ? progressFraction(progress)
      : phase === "done"
        ? 1
        : phase === "cancelled"
          ? (progressFraction(reached) ?? 0)
          : 0;
  const dash = "—";
  const mbps = (v: number) => t("onboarding.scan.speedValue", { n: v.toFixed(1) });

  let word = "";
  if (phase === "running") {
    word = cancelling
      ? t("onboarding.scan.cancelling")
      : progress
        ? t("onboarding.scan.running")
        : t("onboarding.scan.preparing");
  } else if (phase === "done") word = t("onboarding.scan.done");
  else if (phase === "cancelled") word = t("onboarding.scan.cancelled");

  const filesOf = (p: { files_done: number; files_total: number }) =>
    t("onboarding.scan.filesValue", { done: n(p.files_done), total: n(p.files_total) });
  const figures: [string, string][] = progress
    ? [
        [t("onboarding.scan.files"), filesOf(progress)],
        [t("onboarding.scan.data"), formatBytes(progress.bytes_done)],
        [t("onboarding.scan.findings"), n(progress.findings)],
        [t("onboarding.scan.elapsed"), formatDuration(progress.elapsed_ms)],
      ]
    : result && reached
      ? [
          [t("onboarding.scan.files"), filesOf(reached)],
          [t("onboarding.scan.data"), formatBytes(reached.bytes_done)],
          [t("onboarding.scan.findings"), n(result.findings)],
          [t("onboarding.scan.elapsed"), formatDuration(result.durationMs)],
        ]
      : result
        ? [
            [t("onboarding.scan.files"), n(result.filesScanned + result.filesUnchanged)],
            [t("onboarding.scan.data"), formatBytes(result.bytesScanned)],
            [t("onboarding.scan.findings"), n(result.findings)],
            [t("onboarding.scan.elapsed"), formatDuration(result.durationMs)],
          ]
        : [
            [t("onboarding.scan.files"), n(totals.files)],
            [t("onboarding.scan.data"), formatBytes(totals.bytes)],
            [t("onboarding.scan.findings"), dash],
            [t("onboarding.scan.elapsed"), dash],
          ];
  const speed = progress ? progressSpeed(progress) : finishedSpeed(result);

  let message = null;
  if (phase === "idle") {
    message = options
      ? demo
        ? t("onboarding.scan.readyDemo")
        : t("onboarding.scan.ready", {
            files: totals.files,
            size: formatBytes(totals.bytes),
            mode: t(`mode.${mode}`),
          })
      : t("onboarding.scan.nothing");
  } else if (phase === "done" && result) {
    message = t("onboarding.scan.doneSummary", {
      files: result.filesScanned + result.filesUnchanged,
      duration: formatDuration(result.durationMs),
      findings: result.findings,
    });
  } else if (phase === "cancelled") {
    message = <span className="text-medium">{t("onboarding.scan.cancelledHint")}</span>;
  }

  return (
    <div>
      <StepHeading
        eyebrow={t("onboarding.scan.eyebrow")}
        title={t("onboarding.scan.title")}
        lead={t("onboarding.scan.lead")}
      />
      {demo && (
        <Callout tone="warn" icon={FlaskConical} className="mb-4">
          {t("demo.banner")}
        </Callout>
      )}
      <Panel>
        {phase === "running" && (
          // Clipped by a layer of its own: the panel clips nothing, or it would cut off the border
          // and shadow that its frosted layer draws.
          <div
            aria-hidden="true"
            className="pointer-events-none absolute inset-0 overflow-hidden rounded-[15px]"
          >
            <div className="ob-scanline" />
          </div>
        )}
        <div className="flex flex-col items-center gap-6 md:flex-row md:items-center">
          <ProgressRing
            value={value}
            label={t("onboarding.scan.progressLabel")}
            color={phase === "cancelled" ? "var(--qvn-medium)" : undefined}
          >
            {phase === "idle" || phase === "error" ? (
              <Logo className="size-20" />
            ) : (
              <>
                <span className="text-4xl font-semibold text-fg tabular-nums">
                  {value === null
                    ? "…"
                    : t("onboarding.scan.percent", { n: Math.floor(value * 100) })}
                </span>
                <span className="mt-1 text-xs text-fg-muted">{word}</span>
              </>
            )}
          </ProgressRing>
          <div className="min-w-0 flex-1">
            <dl className="grid grid-cols-2 gap-4">
              {figures.map(([label, shown]) => (
                <div key={label}>
                  <dt className="text-xs text-fg-muted">{label}</dt>
                  <dd className="text-xl font-semibold text-fg tabular-nums">{shown}</dd>
                </div>
              ))}
            </dl>
            <p className="mt-3 text-xs text-fg-muted">
              {t("onboarding.scan.speed")}:{" "}
              <span className="text-fg">{speed > 0 ? mbps(speed) : dash}</span>
            </p>
          </div>
        </div>
        <div aria-live="polite" className="mt-5 text-sm text-fg-muted">
          {phase === "error" ? (
            <Callout tone="danger">
              {t("onboarding.scan.failed", { error: scan.error ?? "" })}
            </Callout>
          ) : (
            message
          )}
        </div>
        <div className="mt-5 flex flex-wrap gap-3">
          {phase === "running" ? (
            <Button size="lg" icon={Square} disabled={cancelling} onClick={props.onCancel}>
              {t("onboarding.scan.cancel")}
            </Button>
          ) : finished ? (
            <>
              <Button variant="primary" size="lg" onClick={props.onResults}>
                {t("onboarding.scan.viewResults")}
              </Button>
              <Button size="lg" icon={RotateCcw} disabled={!options} onClick={props.onStart}>
                {t("onboarding.scan.again")}
              </Button>
            </>
          ) : (
            <Button
              variant="primary"
              size="lg"
              icon={phase === "error" ? RotateCcw : Play}
              disabled={!options}
              onClick={props.onStart}
            >
              {phase === "error" ? t("onboarding.scan.again") : t("onboarding.scan.start")}
            </Button>
          )}
        </div>
      </Panel>
    </div>
  );
}
