// Findings by category, by project and by confidence level, as bar lists.
import { useCallback, useMemo } from "react";
import { Card } from "../../../components";
import { BarList, type BarItem } from "../../../charts/BarList";
import { baseName } from "../../../i18n/format";
import { ChartPlaceholder } from "../../../shared/pageStates";
import type { FindingsLink } from "../../../store/store";
import { categoryLink, projectLink, rankCounts, type OverviewModel } from "../model";
import { ScopeTag } from "./ScopeTag";
import { useChartText } from "../../../shared/pageStates";

const CATEGORIES = 10;
const PROJECTS = 8;
const CONFIDENCE = ["very_high", "high", "medium", "low"] as const;

export interface BarsRowProps {
  model: OverviewModel;
  onFilter: (link: FindingsLink) => void;
}

export function BarsRow({ model, onFilter }: BarsRowProps) {
  const { t, label } = useChartText();
  const bars = useMemo(() => {
    const collator = new Intl.Collator();
    const categories: BarItem[] = rankCounts(model.byCategory, CATEGORIES, collator).top.map(
      ([key, value]) => ({ key, value, label: label("category", key) }),
    );
    const ranked = rankCounts(model.byProject, PROJECTS, collator);
    const projects: BarItem[] = ranked.top.map(([key, value]) => ({
      key,
      value,
      label: baseName(key),
      note: key,
    }));
    const confidence: BarItem[] = CONFIDENCE.map((level) => ({
      key: level,
      value: model.byConfidence.get(level) ?? 0,
      label: label("confidence", level),
    }));
    return { categories, projects, more: ranked, confidence };
  }, [model, label]);

  // Stable callbacks: a new one would make the chart apply its description again.
  const pickCategory = useCallback(
    (key: string) => {
      onFilter(categoryLink(key));
    },
    [onFilter],
  );
  const pickProject = useCallback(
    (key: string) => {
      onFilter(projectLink(key));
    },
    [onFilter],
  );

  const projectNotes: string[] = [];
  if (bars.more.moreKeys > 0) {
    projectNotes.push(
      t("overview.projects.more", {
        projects: bars.more.moreKeys,
        findings: bars.more.moreCount,
      }),
    );
  }
  if (model.unassigned > 0 && bars.projects.length > 0) {
    projectNotes.push(t("overview.projects.unassigned", { n: model.unassigned }));
  }
  const unit = t("overview.unit.findings");

  return (
    <div className="grid gap-4 lg:grid-cols-2 2xl:grid-cols-3">
      <Card
        title={t("overview.category.title")}
        subtitle={t("overview.category.subtitle")}
        actions={<ScopeTag />}
      >
        {bars.categories.length === 0 ? (
          <ChartPlaceholder>{t("overview.empty.noFindings")}</ChartPlaceholder>
        ) : (
          <BarList
            items={bars.categories}
            unit={unit}
            ariaLabel={t("overview.category.aria")}
            labelWidth={120}
            onPick={pickCategory}
          />
        )}
      </Card>
      <Card
        title={t("overview.projects.title")}
        subtitle={t("overview.projects.subtitle")}
        actions={<ScopeTag />}
      >
        {bars.projects.length === 0 ? (
          <ChartPlaceholder>{t("overview.projects.empty")}</ChartPlaceholder>
        ) : (
          <BarList
            items={bars.projects}
            unit={unit}
            ariaLabel={t("overview.projects.aria")}
            color="sky"
            labelWidth={130}
            onPick={pickProject}
          />
        )}
        {projectNotes.length > 0 && (
          <p className="mt-2 text-xs text-fg-subtle">{projectNotes.join(" · ")}</p>
        )}
      </Card>
      <Card
        title={t("overview.confidence.title")}
        subtitle={t("overview.confidence.subtitle")}
        actions={<ScopeTag />}
      >
        <BarList
          items={bars.confidence}
          unit={unit}
          ariaLabel={t("overview.confidence.aria")}
          labelWidth={84}
        />
        <p className="mt-2 text-xs text-fg-subtle">{t("overview.confidence.note")}</p>
      </Card>
    </div>
  );
}
