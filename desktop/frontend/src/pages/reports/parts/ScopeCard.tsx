// What an export will contain: the number of findings, what exceptions leave out, the last scan.
import { ShieldCheck } from "lucide-react";
import { RelativeTime, Callout, Card } from "../../../components";
import { sanitizeText } from "../../../charts/text";
import { useLang, useTranslate } from "../../../i18n/hooks";
import { translateKey } from "../../../i18n/translate";
import { useAppStore } from "../../../store/store";

export function ScopeCard() {
  const t = useTranslate();
  const lang = useLang();
  const total = useAppStore((s) => s.snapshot?.summary.total ?? 0);
  const suppressed = useAppStore((s) => s.snapshot?.suppressed ?? 0);
  const lastRun = useAppStore((s) => s.snapshot?.last_run ?? null);
  const demo = useAppStore((s) => s.snapshot?.demo ?? false);

  let mode = "";
  if (lastRun !== null) {
    const key = `mode.${lastRun.mode}`;
    const label = translateKey(lang, key);
    mode = label === key ? sanitizeText(lastRun.mode) : label;
  }

  return (
    <Card title={t("reports.scope.title")}>
      <p className="flex flex-wrap gap-x-3 gap-y-1 text-sm text-fg-muted">
        <strong className="font-semibold text-fg">
          {t("reports.scope.findings", { n: total })}
        </strong>
        {suppressed > 0 && <span>{t("reports.scope.suppressed", { n: suppressed })}</span>}
        {lastRun !== null && (
          <span>
            <RelativeTime
              time={lastRun.finished_at}
              lang={lang}
              template={(when) => t("reports.scope.lastScan", { when, mode })}
            />
          </span>
        )}
      </p>
      <div className="mt-4 flex flex-col gap-3">
        {lastRun === null && <Callout tone="warn">{t("reports.scope.noScan")}</Callout>}
        {demo && <Callout tone="warn">{t("reports.scope.demo")}</Callout>}
        <Callout icon={ShieldCheck}>{t("reports.scope.masked")}</Callout>
      </div>
    </Card>
  );
}
