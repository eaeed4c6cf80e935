// Safe redaction: choose a transcript, choose where the copy goes, write it and check it.
import { Eraser, FileOutput, FileSearch, ShieldCheck } from "lucide-react";
import type { ReactNode } from "react";
import { Button, Callout, Card, joinClasses, visibleText } from "../../../components";
import { useTranslate } from "../../../i18n/hooks";
import { RedactionSummaryView } from "./RedactionSummaryView";
import { useRedaction } from "./useRedaction";

interface StepProps {
  label: ReactNode;
  /** Dimmed until the steps before it are done. */
  dimmed: boolean;
  value: ReactNode;
  action: ReactNode;
}

function Step({ label, dimmed, value, action }: StepProps) {
  return (
    <div
      className={joinClasses(
        "flex flex-wrap items-center justify-between gap-3 border-b border-line py-3 last:border-b-0",
        dimmed && "opacity-60",
      )}
    >
      <div className="min-w-0 flex-1">
        <div className="text-sm font-medium text-fg">{label}</div>
        {value}
      </div>
      {action}
    </div>
  );
}

export function RedactionCard() {
  const t = useTranslate();
  const r = useRedaction();
  const ready = r.source !== null && r.output !== null;

  return (
    <Card title={t("reports.redact.title")} subtitle={t("reports.redact.subtitle")}>
      <Callout tone="success" icon={ShieldCheck}>
        {t("reports.redact.originalUntouched")}
      </Callout>
      <div className="mt-3">
        <Step
          label={t("reports.redact.step1")}
          dimmed={false}
          value={
            <p className="qvn-mono mt-0.5 text-xs break-all text-fg-muted">
              {r.source === null ? t("reports.redact.noSource") : visibleText(r.source)}
            </p>
          }
          action={
            <Button icon={FileSearch} disabled={r.running} onClick={() => void r.chooseSource()}>
              {t("reports.redact.chooseSource")}
            </Button>
          }
        />
        <Step
          label={t("reports.redact.step2")}
          dimmed={r.source === null}
          value={
            <p className="qvn-mono mt-0.5 text-xs break-all text-fg-muted">
              {r.output !== null
                ? visibleText(r.output)
                : r.suggestion !== null
                  ? t("reports.redact.outputHint", { name: visibleText(r.suggestion.name) })
                  : t("reports.redact.noOutput")}
            </p>
          }
          action={
            <Button
              icon={FileOutput}
              disabled={r.source === null || r.running}
              onClick={() => void r.chooseOutput()}
            >
              {t("reports.redact.chooseOutput")}
            </Button>
          }
        />
        <Step
          label={
            <span aria-live="polite">
              {r.running ? t("reports.redact.running") : t("reports.redact.step3")}
            </span>
          }
          dimmed={!ready}
          value={null}
          action={
            <Button
              variant="primary"
              icon={Eraser}
              loading={r.running}
              disabled={!ready || r.running || r.result !== null}
              onClick={() => void r.run()}
            >
              {t("reports.redact.run")}
            </Button>
          }
        />
      </div>
      {r.error !== null && (
        <Callout tone="danger" className="mt-4">
          <span className="break-all">{t("reports.redact.failed", { error: r.error })}</span>
        </Callout>
      )}
      {r.result !== null && (
        <div className="mt-4 flex flex-col gap-4">
          <RedactionSummaryView result={r.result} />
          <Button variant="ghost" className="self-start" onClick={r.reset}>
            {t("reports.redact.again")}
          </Button>
        </div>
      )}
    </Card>
  );
}
