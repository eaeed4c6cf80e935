// The custom scan of one chosen folder or file, and the agents that are not supported yet.
import { FileSearch, FolderSearch } from "lucide-react";
import { Button, Card, Tag } from "../../../components";
import { useTranslate } from "../../../i18n/hooks";
import { PLANNED_AGENTS } from "../model";

export function CustomScanCard({
  disabled,
  onFolder,
  onFile,
}: {
  disabled: boolean;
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
