// The legend under the map: the four node kinds, the reused marker and how to move around.
import { CircleDot } from "lucide-react";
import { useChartText } from "../../../shared/pageStates";
import type { NodeKind } from "../model";
import { KIND_ICONS } from "./NodeIcon";

const KINDS: readonly NodeKind[] = ["agent", "project", "session", "secret"];

export function Legend() {
  const { t } = useChartText();
  return (
    <div className="mt-3 flex flex-wrap items-center gap-x-4 gap-y-1 text-xs text-fg-muted">
      {KINDS.map((kind) => {
        const Icon = KIND_ICONS[kind];
        return (
          <span key={kind} className="inline-flex items-center gap-1">
            <Icon size={13} aria-hidden="true" />
            {t(`exposureMap.kind.${kind}`)}
          </span>
        );
      })}
      <span className="inline-flex items-center gap-1">
        <CircleDot size={13} aria-hidden="true" className="text-fg" />
        {t("exposureMap.legend.reused")}
      </span>
      <span>{t("exposureMap.legend.encoding")}</span>
      <span className="ml-auto text-fg-subtle">{t("exposureMap.graph.hint")}</span>
    </div>
  );
}
