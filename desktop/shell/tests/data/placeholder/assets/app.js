// Stand-in for the built front end: shows that the shell serves modules, styles and images,
// and marks the page as ready for the window tests.
const root = document.getElementById("root");
const logo = document.createElement("img");
logo.src = "/favicon.svg";
logo.alt = "Quorvane";
const title = document.createElement("h1");
title.textContent = "Quorvane";
const note = document.createElement("p");
note.textContent = "The front end has not been built; this page stands in for it.";
root.append(logo, title, note);
document.documentElement.dataset.ready = "yes";
