// One place where the secret occurs: its location, tags, time and the editor and folder buttons.
import { ExternalLink, FolderOpen } from "lucide-react";
import { Button, CopyButton, Tag, joinClasses, visibleText } from "../../components";
import { formatDateTime, formatLocation, formatRelative } from "../../i18n/format";
import { useLang, useTranslate } from "../../i18n/hooks";
import { backend, errorText } from "../../ipc/client";
import type { Finding } from "../../ipc/types";
import { appStore } from "../../store/store";
import { editorBlock, shortLocation } from "./model";

export function OccurrenceCard({ finding, selected }: { finding: Finding; selected: boolean }) {
  const t = useTranslate();
  const lang = useLang();
  const { location } = finding;
  const full = formatLocation(location);
  const block = editorBlock(location);

  const run = (command: (id: string) => Promise<null>) => {
    command(finding.id).catch((e: unknown) => {
      appStore.getState().toast(errorText(e), "error");
    });
  };

  return (
    <li
      className={joinClasses(
        "rounded-xl border bg-surface-2/40 p-3",
        selected ? "border-accent" : "border-line",
      )}
    >
      <div className="flex items-start gap-2">
        <span
          className="qvn-mono min-w-0 flex-1 text-xs break-all text-fg"
          title={visibleText(full)}
        >
          {visibleText(shortLocation(location))}
        </span>
        <CopyButton text={full} label={t("findings.drawer.copyLocation")} />
      </div>
      <div className="mt-2 flex flex-wrap items-center gap-1.5">
        {selected && <Tag tone="accent">{t("findings.drawer.thisOccurrence")}</Tag>}
        <Tag>{t(`origin.${finding.origin}`)}</Tag>
        <Tag>{t(`agent.${finding.agent}`)}</Tag>
        <Tag className="qvn-mono">{visibleText(finding.area)}</Tag>
        {location.compressed === true && <Tag tone="warn">{t("findings.drawer.compressed")}</Tag>}
        <span className="ml-auto text-[11px] text-fg-subtle">
          {finding.timestamp ? (
            <span title={formatRelative(finding.timestamp, lang)}>
              {formatDateTime(finding.timestamp, lang)}
            </span>
          ) : (
            t("findings.drawer.noTimestamp")
          )}
        </span>
      </div>
      {location.json_path !== undefined && (
        <p className="mt-2 text-[11px] text-fg-subtle">
          {t("findings.drawer.jsonPath")}{" "}
          <span className="qvn-mono break-all text-fg-muted">
            {visibleText(location.json_path)}
          </span>
        </p>
      )}
      <div className="mt-3 flex flex-wrap items-center gap-2">
        <Button
          size="sm"
          icon={ExternalLink}
          disabled={block !== null}
          onClick={() => {
            run(backend.openInEditor);
          }}
        >
          {t("actions.openInEditor")}
        </Button>
        <Button
          size="sm"
          variant="ghost"
          icon={FolderOpen}
          onClick={() => {
            run(backend.revealInFolder);
          }}
        >
          {t("actions.reveal")}
        </Button>
        {block !== null && (
          <span className="text-[11px] text-fg-subtle">
            {t(
              block === "compressed"
                ? "findings.drawer.cantOpenCompressed"
                : "findings.drawer.cantOpenBinary",
            )}
          </span>
        )}
      </div>
    </li>
  );
}
