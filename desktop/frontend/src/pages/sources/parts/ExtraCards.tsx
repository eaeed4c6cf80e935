// The custom scan of one chosen folder or file, and the agents that are not supported yet.
import { FileSearch, FolderSearch } from "lucide-react";
import { Button, Callout, Card, Tag, visibleText } from "../../../components";
import { useTranslate } from "../../../i18n/hooks";
import { PLANNED_AGENTS, type CustomOutcome } from "../model";

export function CustomScanCard({
  disabled,
  outcome,
  onFolder,
  onFile,
}: {
  disabled: boolean;
  /** What the last scan of a chosen location left out; null while there is none to tell. */
  outcome: CustomOutcome | null;
  onFolder: () => void;
  onFile: () => void;
}) {
  const t = useTranslate();
  return (
    <Card title={t("sources.custom.title")} subtitle={t("sources.custom.body")}>
      <div className="flex flex-wrap gap-2">
        <Button icon={FolderSearch} disabled={disabled} onClick={onFolder}>
          {t("sources.custom.folder")}
        </Button>
        <Button icon={FileSearch} disabled={disabled} onClick={onFile}>
          {t("sources.custom.file")}
        </Button>
      </div>
      <div aria-live="polite">
        {outcome !== null && outcome.skipped.length > 0 && (
          <Callout tone="warn" className="mt-3">
            <p className="font-medium">
              {t("sources.custom.skipped", { path: visibleText(outcome.path) })}
            </p>
            <ul className="mt-1 space-y-1">
              {outcome.skipped.map((issue, i) => (
                <li key={i} className="break-words">
                  <span className="qvn-mono text-xs">{visibleText(issue.path)}</span>:{" "}
                  {visibleText(issue.message)}
                </li>
              ))}
            </ul>
          </Callout>
        )}
        {outcome !== null && outcome.skipped.length === 0 && outcome.readNothing && (
          <Callout tone="warn" className="mt-3">
            {t("sources.custom.readNothing", { path: visibleText(outcome.path) })}
          </Callout>
        )}
      </div>
    </Card>
  );
}

export function PlannedCard() {
  const t = useTranslate();
  return (
    <Card title={t("sources.planned.title")} subtitle={t("sources.planned.subtitle")}>
      <ul className="grid grid-cols-2 gap-2 lg:grid-cols-4">
        {PLANNED_AGENTS.map((name) => (
          <li
            key={name}
            className="flex items-center justify-between gap-2 rounded-lg border border-dashed border-line-strong px-3 py-2 text-sm text-fg-muted"
          >
            {name}
            <Tag>{t("sources.planned.badge")}</Tag>
          </li>
        ))}
      </ul>
      <p className="mt-3 text-xs text-fg-muted">{t("sources.planned.workaround")}</p>
    </Card>
  );
}
